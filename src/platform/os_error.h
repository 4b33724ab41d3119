#pragma once

#include <expected>
#include <string>

namespace corvell::platform {

// A failed operating-system call: the system's error code and its message.
struct OsError {
  int code = 0;
  std::string message;  // the system's text for the code, trailing white space removed

  // The message followed by " (os error {code})", e.g. "No such file or directory (os error 2)".
  [[nodiscard]] std::string text() const;
};

// The error of the calling thread's last failed system call.
[[nodiscard]] OsError last_os_error();

// The error for a given system code.
[[nodiscard]] OsError os_error_from_code(int code);

template <class T>
using OsResult = std::expected<T, OsError>;

}  // namespace corvell::platform
