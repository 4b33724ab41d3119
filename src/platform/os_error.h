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

// The kinds of failure that callers answer in their own words; everything else is `other`.
enum class ErrorKind {
  other,
  not_found,       // the entry (or a folder on its way) does not exist
  already_exists,  // the name is taken (also a folder that is not empty where one must be)
  cross_device,    // a rename between two volumes (file systems)
  disk_full,       // no space (or no room for a new entry) left on the volume, or a quota reached
  link,            // a symbolic link or junction met where the call refuses to follow one
  access_denied,   // the user's rights forbid it (Linux only: Windows also answers "access
                   // denied" for a folder whose files another program holds open, so it stays
                   // `other` there)
  read_only,       // the volume is mounted read-only or write-protected
};

[[nodiscard]] ErrorKind error_kind(const OsError& error);

template <class T>
using OsResult = std::expected<T, OsError>;

}  // namespace corvell::platform
