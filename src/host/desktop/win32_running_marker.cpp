#include "host/desktop/win32_running_marker.h"

#include <windows.h>

namespace corvell::desktop {

// A failure leaves the program running unmarked: the installer then cannot see it, which is no
// worse than before, and is no reason to refuse to start.
RunningMarker::RunningMarker() : handle_(CreateMutexW(nullptr, FALSE, kRunningMutexName)) {}

RunningMarker::~RunningMarker() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

}  // namespace corvell::desktop
