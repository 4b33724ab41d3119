#pragma once

#include <cstdint>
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

// A child started with its standard input from a file and its output to files; killed or waited
// for by the test.
class StartedChild {
 public:
  StartedChild(const std::string& program, const std::vector<std::string>& args,
               const std::string& input_path, const std::string& output_path,
               const std::map<std::string, std::optional<std::string>>& env_changes = {});
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  ~StartedChild();

  // Kills the child at once (SIGKILL on Linux, TerminateProcess on Windows) and reaps it.
  void kill_now();
  // Waits for the child to end; its exit status, or -1 when it did not exit normally.
  int wait();

 private:
  std::intptr_t child_ = 0;  // the process id on Linux, its handle on Windows; 0 once reaped
};

// Splits output into its lines (without the line feeds).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace corvell::testing
