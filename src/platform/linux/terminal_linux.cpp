/*
 * Answers questions about the terminal, collects the arguments, watches for Ctrl-C and ends the
 * process. The SIGINT handler only sets a flag, which interrupted() reads, and the destructor of
 * InterruptWatch puts the earlier handler back. The flag and the saved handler are shared by the
 * whole process, so only one watch may exist at a time.
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/terminal.h"

namespace corvell::platform {
namespace {

int descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return STDIN_FILENO;
    case StandardStream::output:
      return STDOUT_FILENO;
    case StandardStream::error:
      return STDERR_FILENO;
  }
  return -1;
}

// What a signal handler may touch: one lock-free flag, and the handler it replaced.
std::atomic<bool> interrupt_seen{false};
struct sigaction previous_action {};

void note_interrupt(int /*signal*/) {
  interrupt_seen.store(true);
}

}  // namespace

bool is_terminal(StandardStream stream) {
  return ::isatty(descriptor(stream)) == 1;
}

unsigned terminal_columns(StandardStream stream) {
  winsize size{};
  // Zero means the width is unknown, for instance when the stream is a pipe or a file.
  if (::ioctl(descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void prepare_console() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

InterruptWatch::InterruptWatch() {
  // Cleared before the handler is installed: an interrupt from an earlier watch is forgotten, and
  // a new one is not lost.
  interrupt_seen.store(false);
  struct sigaction action {};
  action.sa_handler = note_interrupt;
  ::sigemptyset(&action.sa_mask);
  // Lets interrupted calls such as read resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &previous_action);
}

InterruptWatch::~InterruptWatch() {
  ::sigaction(SIGINT, &previous_action, nullptr);
}

bool InterruptWatch::interrupted() const {
  return interrupt_seen.load();
}

void end_process_now(int status) {
  // std::_Exit runs no destructors or exit handlers and need not flush streams, so buffered output
  // is written out first.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace corvell::platform
