/*
 * Runs a program on a pseudo-terminal, so that it behaves as it would before a user, and lets a
 * callback type lines or interrupt it according to what it has printed. The parent loops over poll
 * and read until the terminal closes or the deadline passes, then closes its side and reaps the
 * child. Standard output and error arrive mixed in one stream.
 */
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "support/terminal_child.h"

extern char** environ;

namespace corvell::testing {

TerminalResult run_in_terminal(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& env_changes,
    const std::function<TerminalReaction(const std::string& output)>& react) {
  // Everything the child needs is prepared before the fork.
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : env_changes) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  int master = -1;
  // The child gets the new terminal as its standard input, output and error, with the 40 by 120
  // size set above.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  TerminalResult result;
  bool interrupted = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    pollfd watched{master, POLLIN, 0};
    // The 50 ms limit lets the deadline below be checked even while the child prints nothing.
    const int ready = ::poll(&watched, 1, 50);
    if (ready > 0) {
      char buffer[4096];
      const auto got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // EIO: the child's side is closed
      result.output.append(buffer, static_cast<std::size_t>(got));
      if (react) {
        // The callback gets all output so far, not just the new piece, so text split over two
        // reads can still be matched; it must itself remember what it has already answered.
        const auto reaction = react(result.output);
        if (!reaction.type.empty()) {
          const std::string line = reaction.type + "\n";
          (void)::write(master, line.data(), line.size());
        }
        // Sent at most once, even if the callback keeps asking as more output arrives.
        if (reaction.interrupt && !interrupted) {
          ::kill(pid, SIGINT);
          interrupted = true;
        }
      }
    } else if (ready < 0 && errno != EINTR) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // The exit code keeps its initial value here, but the collected output is still returned.
    if (errno != EINTR) return result;
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace corvell::testing
