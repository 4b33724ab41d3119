/*
 * Answers questions about the standard streams, reads the program's arguments, watches for Ctrl+C
 * and ends the process at once. The stream queries share one handle lookup and rely on console
 * calls failing for a handle that is no console, such as a redirected stream. The control handler
 * and the watch share one atomic flag: the handler sets it, the watch clears and reads it.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/terminal.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {
namespace {

HANDLE handle_of(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::output:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::error:
      return ::GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

// What the console's control handler, which runs on a thread of its own, may touch.
std::atomic<bool> interrupt_seen{false};

// TRUE stops the event here, so Ctrl+C does not end the process while the handler is registered;
// other events go on to the next handler.
BOOL WINAPI note_interrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    interrupt_seen.store(true);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool is_terminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle_of(stream), &mode) != 0;
}

unsigned terminal_columns(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(handle_of(stream), &info) == 0) return 0;
  // Both edges are inclusive: Left 0 and Right 119 give 120 columns.
  return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

void prepare_console() {
  ::SetConsoleOutputCP(CP_UTF8);
  for (auto stream : {StandardStream::output, StandardStream::error}) {
    const HANDLE handle = handle_of(stream);
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode) != 0) {
      ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
}

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  // Starts at 1 because item 0 is the program's own name.
  for (int i = 1; i < count; ++i) arguments.push_back(utf8_from_wide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

InterruptWatch::InterruptWatch() {
  // Cleared before the handler is registered, so an interrupt that comes right afterwards is not
  // wiped out.
  interrupt_seen.store(false);
  ::SetConsoleCtrlHandler(note_interrupt, TRUE);
}

InterruptWatch::~InterruptWatch() {
  ::SetConsoleCtrlHandler(note_interrupt, FALSE);
}

bool InterruptWatch::interrupted() const {
  return interrupt_seen.load();
}

void end_process_now(int status) {
  // _Exit runs no destructors or exit handlers, so buffered output has to be flushed by hand
  // first.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace corvell::platform
