#pragma once

#include "host/cli/cli_definition.h"

namespace corvell::cli {

// Runs one parsed command line and returns the process's exit status.
[[nodiscard]] int run_invocation(const Invocation& invocation);

// The whole program: arguments (after the program's name) to exit status.
[[nodiscard]] int run_cli(const std::vector<std::string>& arguments);

}  // namespace corvell::cli
