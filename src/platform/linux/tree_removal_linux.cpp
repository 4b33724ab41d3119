// Removing a tree holds a fixed number of descriptors at any depth: one open folder at a time,
// whose listing is read whole and closed before anything below it is opened. The way back up
// goes through "..", checked against the identity each folder had on the way down, so a folder
// moved meanwhile is never mistaken for its old parent.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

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

// One folder on the way down: its name in its parent, its identity, and the child folders still
// to remove.
struct Level {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> folders;
};

// Removes the files and links of the open folder and collects its child folders.
OsResult<void> clear_files(int dir_fd, std::vector<std::string>& folders) {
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
    // The listing's kind spares a metadata call per file; an entry whose kind is not listed, or
    // that became a folder since, goes the long way.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
      if (::unlinkat(dir_fd, entry->d_name, 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR && errno != EPERM) return fail();
    }
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return fail();
    }
    if (S_ISDIR(st.st_mode)) {
      folders.emplace_back(entry->d_name);
    } else if (::unlinkat(dir_fd, entry->d_name, 0) != 0 && errno != ENOENT) {
      return fail();
    }
  }
}

OsResult<Level> enter(int parent_fd, const std::string& name, Fd& current) {
  Fd child(open_child_for_removal(parent_fd, name.c_str()));
  if (!child.valid()) return fail();
  struct stat st {};
  if (::fstat(child.get(), &st) != 0) return fail();
  Level level{name, st.st_dev, st.st_ino, {}};
  if (auto cleared = clear_files(child.get(), level.folders); !cleared) {
    return std::unexpected(cleared.error());
  }
  current = std::move(child);
  return level;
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

OsResult<void> remove_tree_at(int parent_fd, const char* name) {
  struct stat st {};
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent_fd, name, 0) != 0) return fail();
    return {};
  }
  Fd current(-1);
  std::vector<Level> levels;
  {
    auto top = enter(parent_fd, name, current);
    if (!top) return std::unexpected(top.error());
    levels.push_back(std::move(*top));
  }
  for (;;) {
    if (!levels.back().folders.empty()) {
      const std::string child = std::move(levels.back().folders.back());
      levels.back().folders.pop_back();
      Fd next(-1);
      auto level = enter(current.get(), child, next);
      if (!level) {
        if (level.error().code == ENOENT) continue;  // removed by someone else meanwhile
        return std::unexpected(level.error());
      }
      current = std::move(next);
      levels.push_back(std::move(*level));
      continue;
    }
    // Everything below the current folder is gone: remove it from its parent.
    const std::string done = std::move(levels.back().name);
    levels.pop_back();
    if (levels.empty()) {
      current = Fd(-1);
      if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return fail();
      return {};
    }
    Fd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!up.valid()) return fail();
    struct stat parent {};
    if (::fstat(up.get(), &parent) != 0) return fail();
    if (parent.st_dev != levels.back().device || parent.st_ino != levels.back().inode) {
      return std::unexpected(os_error_from_code(ESTALE));  // the tree was moved under us
    }
    current = std::move(up);
    if (::unlinkat(current.get(), done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return fail();
    }
  }
}

}  // namespace corvell::platform
