#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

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

// Opens for reading without blocking (a pipe or device is refused by the caller's check of what
// was opened). Without `follow_links`, no link is followed at any component of `name` (a name
// inside a child folder is reached in one call, never through a link put in that folder's
// place); where the kernel cannot (no openat2, or a filter that forbids it), only a link at the
// last component is refused.
int open_for_reading(int dir_fd, const char* name, bool follow_links) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  if (follow_links) return ::openat(dir_fd, name, flags);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = static_cast<int>(::syscall(SYS_openat2, dir_fd, name, &how, sizeof how));
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
  return ::openat(dir_fd, name, flags);
}

}  // namespace

ReadResult<std::string> read_regular_file_at(int dir_fd, const char* name, std::uint64_t max_bytes,
                                             bool follow_links) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return system_error();
  }
  if (auto ok = check(st, max_bytes); !ok) return std::unexpected(ok.error());
  Fd fd(open_for_reading(dir_fd, name, follow_links));
  if (!fd.valid()) return system_error();
  // What the name held may have changed between the look and the open.
  if (::fstat(fd.get(), &st) != 0) return system_error();
  if (auto ok = check(st, max_bytes); !ok) return std::unexpected(ok.error());

  // One byte past the size the metadata gave tells a file that grew; a regular file's read
  // that returns less than asked, once that size is reached, is at its end: most records and
  // settings are read in one call.
  const auto expected = static_cast<std::size_t>(st.st_size);
  const std::uint64_t beyond = max_bytes < UINT64_MAX ? max_bytes + 1 : max_bytes;
  const std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>(
      beyond, expected > 0 ? std::uint64_t{expected} + 1 : std::uint64_t{4096}));
  std::string content(cap, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > max_bytes) return refused(ReadError::Reason::too_large, max_bytes);
      content.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(beyond, std::max<std::size_t>(filled * 2, 4096))));
    }
    const std::size_t wanted = content.size() - filled;
    const ssize_t n = ::read(fd.get(), content.data() + filled, wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < wanted && filled >= expected && expected > 0) break;
  }
  if (filled > max_bytes) return refused(ReadError::Reason::too_large, max_bytes);
  content.resize(filled);
  return content;
}

}  // namespace corvell::platform
