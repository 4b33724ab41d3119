#pragma once

// While corvell.exe runs it holds a named mutex, by which its installer and uninstaller find it
// (they ask the user to close it rather than replace or remove a running program). Nothing
// waits on the mutex: a second instance may start and holds it too.

namespace corvell::desktop {

// The mutex's name; packaging/windows/installer.nsi names it too.
inline constexpr wchar_t kRunningMutexName[] = L"Local\\com.corvell.desktop.running";

// Holds the mutex from construction to destruction (and the process's end, however it ends).
class RunningMarker {
 public:
  RunningMarker();
  RunningMarker(const RunningMarker&) = delete;
  RunningMarker& operator=(const RunningMarker&) = delete;
  ~RunningMarker();

 private:
  void* handle_ = nullptr;
};

}  // namespace corvell::desktop
