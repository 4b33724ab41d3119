// corvell-headless: the command surface over standard input and output, for development, tests
// and scripts. Not part of the installed app.

#include <iostream>

#include "host/headless_runner.h"
#include "platform/process_protection.h"
#include "platform/standard_streams.h"

int main() {
  corvell::platform::keep_memory_out_of_dumps();
  corvell::platform::use_binary_standard_streams();  // lines end in "\n" on every platform
  std::ios::sync_with_stdio(false);
  return corvell::run_headless(std::cin, std::cout);
}
