#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/bounded_read.h"
#include "platform/linux/tree_removal.h"

namespace corvell::platform {
namespace {

std::unexpected<ReadError> system_error() {
  return std::unexpected(ReadError{ReadError::Reason::system, last_os_error(), 0});
}

std::unexpected<ReadError> refused(ReadError::Reason reason, std::uint64_t limit = 0) {
  return std::unexpected(ReadError{reason, {}, limit});
}

// Refuses what is not a regular file or holds more than the limit.
std::expected<void, ReadError> check(const struct stat& st, std::uint64_t max_bytes) {
  if (S_ISLNK(st.st_mode)) {
    return std::unexpected(ReadError{ReadError::Reason::system, os_error_from_code(ELOOP), 0});
  }
  if (!S_ISREG(st.st_mode)) return refused(ReadError::Reason::not_regular);
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return refused(ReadError::Reason::too_large, max_bytes);
  }
  return {};
}

}  // namespace

ReadResult<std::string> read_regular_file_at(int dir_fd, const char* name, std::uint64_t max_bytes,
                                             bool follow_links) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return system_error();
  }
  if (auto ok = check(st, max_bytes); !ok) return std::unexpected(ok.error());
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  Fd fd(::openat(dir_fd, name, flags));
  if (!fd.valid()) return system_error();
  // What the name held may have changed between the look and the open.
  if (::fstat(fd.get(), &st) != 0) return system_error();
  if (auto ok = check(st, max_bytes); !ok) return std::unexpected(ok.error());

  std::string content;
  content.resize(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  char extra = 0;
  for (;;) {
    // One byte past the limit tells a file that grew beyond it.
    const bool beyond = filled == content.size();
    if (beyond && filled >= max_bytes) {
      const ssize_t n = ::read(fd.get(), &extra, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return system_error();
      if (n == 0) break;
      return refused(ReadError::Reason::too_large, max_bytes);
    }
    if (beyond) {
      const std::size_t grown =
          std::min<std::uint64_t>(max_bytes, std::max<std::size_t>(filled * 2, 4096));
      content.resize(grown);
    }
    const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  return content;
}

}  // namespace corvell::platform
