#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvell::testing {

// What a test does as a program's output on the terminal grows: type a line, or press Ctrl-C.
struct TerminalReaction {
  std::string type;        // written to the terminal as typed (with its line feed)
  bool interrupt = false;  // sends SIGINT, as Ctrl-C does
};

struct TerminalResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string output;  // standard output and error, as the terminal received them
};

// Runs a program with its standard input, output and error on a new pseudo-terminal of 120
// columns. `react` sees the whole output so far each time more arrives, and may type or
// interrupt; it is called until the program ends.
TerminalResult run_in_terminal(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& env_changes,
    const std::function<TerminalReaction(const std::string& output)>& react = {});

}  // namespace corvell::testing
