#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/linux/tree_removal.h"

namespace corvell::platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::unexpected<OsError> fail() {
  return std::unexpected(last_os_error());
}

}  // namespace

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
    // The listing's kind spares a metadata call per file; an entry that changed kind since it
    // was listed fails the unlink and goes the long way, as does one whose kind is not listed.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
      if (::unlinkat(dir_fd, entry->d_name, 0) == 0 || errno == ENOENT) continue;
    }
    if (auto removed = remove_tree_at(dir_fd, entry->d_name); !removed) {
      if (removed.error().code != ENOENT) return removed;
    }
  }
}

OsResult<void> remove_tree_at(int parent_fd, const char* name) {
  struct stat st {};
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent_fd, name, 0) != 0) return fail();
    return {};
  }
  {
    Fd child(open_child_for_removal(parent_fd, name));
    if (!child.valid()) return fail();
    if (auto inner = remove_contents(child.get()); !inner) return inner;
  }
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return fail();
  return {};
}

}  // namespace corvell::platform
