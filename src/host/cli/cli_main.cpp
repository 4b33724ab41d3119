// corvell-cli: the command line for people and scripts, on the same command table as the window.

#include <iostream>

#include "host/cli/cli_commands.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  corvell::platform::prepare_console();
  corvell::platform::use_binary_standard_streams();  // lines end in "\n" on every platform
  return corvell::cli::run_cli(corvell::platform::program_arguments(argc, argv));
}
