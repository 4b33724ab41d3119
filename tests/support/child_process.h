#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvell::testing {

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs a program to its end with the given standard input and environment changes (a value of
// nullopt removes the variable), capturing both output streams.
ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input,
                      const std::map<std::string, std::optional<std::string>>& env_changes = {});

// Splits output into its lines (without the line feeds).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace corvell::testing
