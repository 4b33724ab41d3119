#pragma once

// A Win32 handle closed on scope exit, the two ways of failing with the system's error, and
// reading an open regular file to its end within a limit.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>

#include "platform/file_system.h"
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

// Reads an open regular file of at most `max_bytes` to its end. A folder, pipe, console or
// other device is refused without reading a byte; no more than `max_bytes` are ever read.
inline ReadResult<std::string> read_regular(HANDLE file, std::uint64_t max_bytes) {
  const auto system_failure = [] {
    return std::unexpected(ReadError{ReadError::Reason::system, last_os_error(), 0});
  };
  const auto too_large = [max_bytes] {
    return std::unexpected(ReadError{ReadError::Reason::too_large, {}, max_bytes});
  };
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    return std::unexpected(ReadError{ReadError::Reason::not_regular, {}, 0});
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return system_failure();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(ReadError{ReadError::Reason::not_regular, {}, 0});
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes) return too_large();
  std::string content(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  for (;;) {
    // One byte past the limit tells a file that grew beyond it.
    if (filled == content.size()) {
      if (filled >= max_bytes) {
        char extra = 0;
        DWORD read = 0;
        if (!::ReadFile(file, &extra, 1, &read, nullptr)) return system_failure();
        if (read == 0) break;
        return too_large();
      }
      content.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(max_bytes, std::max<std::uint64_t>(filled * 2, 4096))));
    }
    DWORD read = 0;
    const auto wanted =
        static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1U << 30));
    if (!::ReadFile(file, content.data() + filled, wanted, &read, nullptr)) return system_failure();
    if (read == 0) break;
    filled += read;
  }
  content.resize(filled);
  return content;
}

}  // namespace corvell::platform
