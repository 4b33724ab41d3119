/*
 * Writes the message and a newline to standard error.
 */
#include <iostream>

#include "host/desktop/startup_failure.h"

namespace corvell::desktop {

void report_startup_failure(std::string_view text) {
  std::cerr << text << '\n';
}

}  // namespace corvell::desktop
