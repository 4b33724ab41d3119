/*
 * Turns system error codes into an OsError with readable text, and sorts them into the few kinds
 * that callers react to. Both ways of making an error end in os_error_from_code. last_os_error
 * takes its code from errno, so it has to run before another call can overwrite that value.
 * error_kind looks at the code alone, not at the text.
 */
#include <cerrno>
#include <cstring>

#include "platform/os_error.h"

namespace corvell::platform {

OsError os_error_from_code(int code) {
  char buffer[256] = {};
  // GNU strerror_r: returns a pointer to the message, which may or may not be `buffer`.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  // Keeps the text from being empty when nothing is left after trimming; code 9999 would then read
  // "Unknown error 9999".
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return OsError{code, std::move(text)};
}

ErrorKind error_kind(const OsError& error) {
  switch (error.code) {
    case ENOENT:
      return ErrorKind::not_found;
    case EEXIST:
    case ENOTEMPTY:
      return ErrorKind::already_exists;
    case EXDEV:
      return ErrorKind::cross_device;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::disk_full;
    case ELOOP:
      return ErrorKind::link;
    case EACCES:
    case EPERM:
      return ErrorKind::access_denied;
    case EROFS:
      return ErrorKind::read_only;
    default:
      return ErrorKind::other;
  }
}

OsError last_os_error() {
  return os_error_from_code(errno);
}

}  // namespace corvell::platform
