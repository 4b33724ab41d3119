#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/file_system.h"
#include "platform/linux/stat_conversion.h"

namespace corvell::platform {
namespace {

std::unexpected<OsError> fail() {
  return std::unexpected(last_os_error());
}

// A file descriptor closed on scope exit.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a child folder of `parent_fd` without following a link; when the folder denies us
// access, gives its owner (us) full rights first, as removing it needs them anyway.
int open_child_for_removal(int parent_fd, const char* name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent_fd, name, flags);
  if (fd < 0 && errno == EACCES) {
    struct stat st {};
    if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        ::fchmodat(parent_fd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0) {
      fd = ::openat(parent_fd, name, flags);
    }
  }
  return fd;
}

// Removes everything inside the open folder `dir_fd` (which this function takes over).
OsResult<void> remove_contents(int dir_fd) {
  // Removing entries needs write and search rights on the folder itself.
  struct stat self {};
  if (::fstat(dir_fd, &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU) {
    (void)::fchmod(dir_fd, (self.st_mode & 07777) | S_IRWXU);
  }
  const int list_fd = ::dup(dir_fd);
  if (list_fd < 0) return fail();
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(list_fd));
  if (!dir) {
    auto error = last_os_error();
    ::close(list_fd);
    return std::unexpected(error);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail();
      return {};
    }
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
      is_dir = S_ISDIR(st.st_mode);
    }
    if (is_dir) {
      Fd child(open_child_for_removal(dir_fd, entry->d_name));
      if (!child.valid()) return fail();
      if (auto inner = remove_contents(child.get()); !inner) return inner;
      if (::unlinkat(dir_fd, entry->d_name, AT_REMOVEDIR) != 0) return fail();
    } else if (::unlinkat(dir_fd, entry->d_name, 0) != 0) {
      return fail();
    }
  }
}

}  // namespace

OsResult<Metadata> metadata(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail();
  return metadata_from_stat(st);
}

OsResult<Metadata> link_metadata(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail();
  return metadata_from_stat(st);
}

OsResult<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return fail();
  return std::filesystem::path(resolved.get());
}

OsResult<void> create_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return fail();
  return {};
}

OsResult<void> create_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(os_error_from_code(error.value()));
  return {};
}

OsResult<void> rename_no_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return fail();
  }
  return {};
}

OsResult<std::string> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail();
  std::string content;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
    content.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

OsResult<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return fail();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd.release()) != 0) return fail();
  return {};
}

OsResult<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail();
  return {};
}

OsResult<void> remove_empty_directory(const std::filesystem::path& path) {
  if (::rmdir(path.c_str()) != 0) return fail();
  return {};
}

OsResult<void> remove_tree(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail();
  if (!S_ISDIR(st.st_mode)) return remove_file(path);
  {
    const auto parent = path.parent_path();
    Fd parent_fd(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd.valid()) return fail();
    Fd dir(open_child_for_removal(parent_fd.get(), path.filename().c_str()));
    if (!dir.valid()) return fail();
    if (auto contents = remove_contents(dir.get()); !contents) return contents;
  }
  return remove_empty_directory(path);
}

OsResult<void> random_bytes(std::span<std::byte> out) {
  while (!out.empty()) {
    const ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace corvell::platform
