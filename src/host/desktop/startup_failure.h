#pragma once

#include <string_view>

namespace corvell::desktop {

// Tells the user that the app could not run: `text` is the whole message ("运行应用失败：…").
// Linux writes it to standard error. Windows (a GUI program without a console) shows it in a
// message box; with the environment variable CORVELL_STARTUP_ERROR_TO_STDERR set to 1 it writes
// it to standard error instead, so that tests under Wine see it without a dialog to dismiss.
void report_startup_failure(std::string_view text);

}  // namespace corvell::desktop
