#pragma once

// The console as a command-line program meets it: which standard streams are terminals, how wide
// the terminal is, the program's arguments as UTF-8 text, and Ctrl-C.

#include <chrono>
#include <string>
#include <vector>

namespace corvell::platform {

enum class StandardStream { input, output, error };

// Whether the stream is an interactive terminal (a console on Windows), not a file or a pipe.
[[nodiscard]] bool is_terminal(StandardStream stream);

// The width in columns of the terminal behind the stream; 0 when it is none or cannot be told.
[[nodiscard]] unsigned terminal_columns(StandardStream stream);

// Makes the console show UTF-8 text and understand colour and cursor sequences (Windows); nothing
// to do elsewhere. Call once before the first write.
void prepare_console();

// The program's arguments after its own name, as UTF-8 text (on Windows from the wide command
// line, whatever the console's code page).
[[nodiscard]] std::vector<std::string> program_arguments(int argc, char** argv);

// While an InterruptWatch lives, Ctrl-C (SIGINT on Linux; Ctrl-C and Ctrl-Break on Windows)
// no longer ends the process: it is noted, and the program decides when to stop. One watch at a
// time; the previous behaviour is back once it is destroyed.
class InterruptWatch {
 public:
  InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  ~InterruptWatch();

  [[nodiscard]] bool interrupted() const;
};

// Ends the process at once with `status`: standard output and error are flushed, nothing else
// runs (no destructors, running threads are not waited for).
[[noreturn]] void end_process_now(int status);

}  // namespace corvell::platform
