/*
 * Turns Windows error codes into errors with a message and sorts them into the few kinds that
 * callers act on. The code is kept unchanged in the error, so error_kind can sort it later,
 * whatever the thread's last error is by then.
 */
#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

OsError os_error_from_code(int code) {
  // The system's own text in the user's language.
  auto text = system_message(static_cast<DWORD>(code));
  // With no system text for code 99999, the message becomes "Unknown error 99999".
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return OsError{code, std::move(text)};
}

// Codes that mingw-w64's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
constexpr DWORD kStoppedOnSymlink = 681;    // ERROR_STOPPED_ON_SYMLINK

ErrorKind error_kind(const OsError& error) {
  switch (static_cast<DWORD>(error.code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorKind::not_found;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return ErrorKind::already_exists;
    case ERROR_NOT_SAME_DEVICE:
      return ErrorKind::cross_device;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return ErrorKind::disk_full;
    case kStoppedOnSymlink:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_CANT_ACCESS_FILE:
      return ErrorKind::link;
    case ERROR_WRITE_PROTECT:
      return ErrorKind::read_only;
    // ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION, for example, end up here; to tell them
    // apart, compare the code itself.
    default:
      return ErrorKind::other;
  }
}

OsError last_os_error() {
  // Call this straight after the failure, since another system call may overwrite the thread's
  // last error.
  return os_error_from_code(static_cast<int>(::GetLastError()));
}

}  // namespace corvell::platform
