/*
 * Writes a startup error to standard error when CORVELL_STARTUP_ERROR_TO_STDERR is exactly "1";
 * with any other value, or none, it shows a message box that blocks until dismissed.
 */
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "host/app_identity.h"
#include "host/desktop/startup_failure.h"
#include "host/desktop/win32_text.h"

namespace corvell::desktop {

void report_startup_failure(std::string_view text) {
  const char* to_stderr = std::getenv("CORVELL_STARTUP_ERROR_TO_STDERR");
  if (to_stderr != nullptr && std::string_view(to_stderr) == "1") {
    std::cerr << text << '\n';
    return;
  }
  MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(kProductName).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace corvell::desktop
