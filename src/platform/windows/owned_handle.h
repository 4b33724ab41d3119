#pragma once

// A Win32 handle closed on scope exit, the two ways of failing with the system's error, and
// reading an open file to its end.
#include <windows.h>

#include <expected>
#include <string>

#include "platform/os_error.h"

namespace corvell::platform {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The calling thread's last error.
inline std::unexpected<OsError> fail() {
  return std::unexpected(last_os_error());
}

inline std::unexpected<OsError> fail_with(DWORD code) {
  return std::unexpected(os_error_from_code(static_cast<int>(code)));
}

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      if (valid()) ::CloseHandle(handle_);
      handle_ = other.release();
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// Reads an open file from its current position to its end.
inline OsResult<std::string> read_to_end(HANDLE file) {
  std::string content;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return fail();
    if (read == 0) break;
    content.append(buffer, read);
  }
  return content;
}

}  // namespace corvell::platform
