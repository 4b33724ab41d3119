#pragma once

#include <span>

#include "host/runtime.h"

namespace corvell::desktop {

// Opens the window with the page and answers its commands on `runtime` until the window closes.
// `arguments` are the process arguments after the program name; only "--automation" means
// anything. Returns the process's exit status; a start-up failure is reported to the user
// (report_startup_failure) before it returns 1.
[[nodiscard]] int run_app(std::span<char* const> arguments, Runtime& runtime);

}  // namespace corvell::desktop
