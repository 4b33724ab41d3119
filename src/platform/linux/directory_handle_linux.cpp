/*
 * Keeps a folder open as a descriptor and works on its entries through calls that start at that
 * descriptor, so renaming or replacing a folder above it does not redirect later work. The opening
 * methods check a descriptor before wrapping it in a handle, and the other methods then use it
 * unchecked. A failed system call is turned into an error straight away, while its errno is still
 * there. The locks at the end open a file in such a folder and hold their lock through that file's
 * own descriptor.
 */
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/directory_handle.h"
#include "platform/linux/bounded_read.h"
#include "platform/linux/stat_conversion.h"
#include "platform/linux/tree_removal.h"

namespace corvell::platform {

struct DirectoryHandle::Handle {
  Fd fd;
};

// An flock lock belongs to the open file, not to the process, so it lasts as long as this
// descriptor stays open. Two locks opened separately conflict even inside one process.
struct FileLock::Handle {
  Fd fd;
};

namespace {

// O_NOFOLLOW covers only the last component of a name, so code that must refuse links everywhere
// opens one component at a time or adds resolve flags.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Must come right after the failed call, because any call in between may replace the error it
// reads.
std::unexpected<OsError> fail() {
  return std::unexpected(last_os_error());
}

std::unexpected<OsError> fail_with(int code) {
  return std::unexpected(os_error_from_code(code));
}

// An inode number is unique only within its device, so both go into the identity. The middle value
// stays 0 because the inode number fits in the last one.
FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), 0,
                      static_cast<std::uint64_t>(st.st_ino)};
}

// Opening a link with O_NOFOLLOW | O_DIRECTORY reports "not a directory"; tell it apart, so that
// a refused link always reads as a link.
int open_folder_at(int parent_fd, const char* name) {
  const int fd = ::openat(parent_fd, name, kFolderFlags);
  if (fd < 0 && errno == ENOTDIR) {
    struct stat st {};
    if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
    } else {
      // The fstatat above may have changed errno. An entry that vanished meanwhile would otherwise
      // read as ENOENT instead of the error the open gave.
      errno = ENOTDIR;
    }
  }
  return fd;
}

// Opens a whole absolute path in one call, refusing a link at any component (ELOOP). -1 with
// errno ENOSYS, EPERM (a filter that forbids the call) or EINVAL where the kernel cannot.
int open_path_no_links(const char* path) {
  // The zeroing is needed: openat2 rejects a mode other than 0 when the flags create no file.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kFolderFlags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
}

// Whether the walk one component at a time must answer instead: the call is unavailable or
// raced, or a component is no folder (ENOTDIR also stands for a link at the last component,
// which the walk tells apart).
bool needs_walk(int error) {
  // Any other error, such as ENOENT or EACCES, is taken as the final answer, since the walk would
  // only meet it again.
  return error == ENOSYS || error == EPERM || error == EINVAL || error == EAGAIN ||
         error == E2BIG || error == ENOTDIR;
}

}  // namespace

DirectoryHandle::DirectoryHandle(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// A moved-from object has no handle left and the methods dereference it without a check, so it may
// only be assigned to or destroyed.
DirectoryHandle::DirectoryHandle(DirectoryHandle&&) noexcept = default;
DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&&) noexcept = default;
DirectoryHandle::~DirectoryHandle() = default;

// Follows links, including one at the last component, which is why kFolderFlags is not used here.
OsResult<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return fail();
  return DirectoryHandle(std::make_unique<Handle>(Handle{std::move(fd)}));
}

OsResult<DirectoryHandle> DirectoryHandle::open_no_links(const std::filesystem::path& path) {
  // A relative path would start at the working directory in the single call but at "/" in the
  // walk, so the two ways would open different folders.
  if (!path.is_absolute()) return fail_with(EINVAL);
  for (const auto& part : path.relative_path()) {
    // With "..", /a/b/../c would open /a/c, a folder other than the one spelled out. Both ways
    // below rely on this check.
    if (part == "." || part == "..") return fail_with(EINVAL);
  }
  // errno has to survive from this open to needs_walk and fail, so no other call may be put
  // between them.
  if (Fd whole(open_path_no_links(path.c_str())); whole.valid()) {
    return DirectoryHandle(std::make_unique<Handle>(Handle{std::move(whole)}));
  } else if (!needs_walk(errno)) {
    return fail();  // a link on the way refuses with ELOOP
  }
  // One component at a time where the kernel cannot resolve the path in one call.
  Fd current(::open("/", kFolderFlags));
  if (!current.valid()) return fail();
  // For /srv/data this opens "srv" in "/", then "data" in the folder just opened. Each step
  // refuses a link at its one name, so none is followed on the whole way. For "/" the loop does
  // not run and the root itself is returned.
  for (const auto& part : path.relative_path()) {
    if (part.empty()) continue;  // a trailing separator
    Fd next(open_folder_at(current.get(), part.c_str()));
    if (!next.valid()) return fail();
    current = std::move(next);
  }
  return DirectoryHandle(std::make_unique<Handle>(Handle{std::move(current)}));
}

OsResult<FileIdentity> DirectoryHandle::identity() const {
  struct stat st {};
  if (::fstat(handle_->fd.get(), &st) != 0) return fail();
  return identity_of(st);
}

OsResult<DirectoryHandle> DirectoryHandle::open_child(const std::filesystem::path& name) const {
  Fd fd(open_folder_at(handle_->fd.get(), name.c_str()));
  if (!fd.valid()) return fail();
  return DirectoryHandle(std::make_unique<Handle>(Handle{std::move(fd)}));
}

// The process's umask takes bits away from 0777. Anything already at the name, even a dangling
// link, makes this fail with EEXIST.
OsResult<void> DirectoryHandle::create_child_directory(const std::filesystem::path& name) const {
  if (::mkdirat(handle_->fd.get(), name.c_str(), 0777) != 0) return fail();
  return {};
}

OsResult<std::filesystem::path> DirectoryHandle::final_path() const {
  // The kernel's own name of the open folder: one call, no component resolved again.
  const std::string link = "/proc/self/fd/" + std::to_string(handle_->fd.get());
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) return fail();
    // readlink cuts a long target without saying so, so a full buffer may hold only part of it. A
    // path of 255 bytes is accepted at once; one of 256 fills the buffer and is read again with
    // 512.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  // A folder removed meanwhile has no path any more ("/x (deleted)"), nor one outside our view.
  if (target.empty() || target.front() != '/' || target.ends_with(" (deleted)")) {
    return fail_with(ENOENT);
  }
  return std::filesystem::path(std::move(target));
}

OsResult<Metadata> DirectoryHandle::child_metadata(const std::filesystem::path& name) const {
  struct stat st {};
  if (::fstatat(handle_->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  return metadata_from_stat(st);
}

OsResult<std::filesystem::path> DirectoryHandle::stored_child_path(
    const std::filesystem::path& name) const {
  // Names are bytes compared as they are: the name that reaches an entry is its name.
  struct stat st {};
  // Only tests that the entry exists; the metadata is not used. A dangling link counts as
  // existing.
  if (::fstatat(handle_->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  auto folder = final_path();
  if (!folder) return std::unexpected(folder.error());
  return *folder / name;
}

OsResult<FileIdentity> DirectoryHandle::child_identity(const std::filesystem::path& name) const {
  struct stat st {};
  if (::fstatat(handle_->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  return identity_of(st);
}

// One call supplies both halves, so they describe the same entry even if the name is given to
// another one meanwhile.
OsResult<DirectoryHandle::ChildStatus> DirectoryHandle::child_status(
    const std::filesystem::path& name) const {
  struct stat st {};
  if (::fstatat(handle_->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  return ChildStatus{metadata_from_stat(st), identity_of(st)};
}

ReadResult<std::string> DirectoryHandle::read_child_file(const std::filesystem::path& name,
                                                         std::uint64_t max_bytes) const {
  return read_regular_file_at(handle_->fd.get(), name.c_str(), max_bytes, false);
}

ReadResult<std::string> DirectoryHandle::read_file_in_child(const std::filesystem::path& folder,
                                                            const std::filesystem::path& name,
                                                            std::uint64_t max_bytes) const {
  return read_regular_file_at(handle_->fd.get(), (folder / name).c_str(), max_bytes, false);
}

OsResult<Metadata> DirectoryHandle::metadata_in_child(const std::filesystem::path& folder,
                                                      const std::filesystem::path& name) const {
  return child_metadata(folder / name);
}

// O_EXCL makes the name's absence a condition: if anything is there, the open fails and undo is
// never reached, so an existing entry is not removed.
OsResult<void> DirectoryHandle::write_new_file(const std::filesystem::path& name,
                                               std::string_view bytes) const {
  const int dir = handle_->fd.get();
  Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return fail();
  // The error is passed in already read, so a failing unlinkat cannot replace the reason the
  // caller gets.
  auto undo = [&](OsError error) {
    (void)::unlinkat(dir, name.c_str(), 0);
    return std::unexpected(std::move(error));
  };
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return undo(last_os_error());
    }
    // A write may take fewer bytes than offered: if 4096 of 10000 are taken, the next round offers
    // the remaining 5904.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts. release gives the
  // descriptor up first, so that it is not closed twice.
  if (::close(fd.release()) != 0) return undo(last_os_error());
  return {};
}

// The check for a free destination and the rename are one step in the kernel, so nothing can slip
// in between. An existing destination gives EEXIST, another file system EXDEV.
OsResult<void> DirectoryHandle::rename_child(const std::filesystem::path& name,
                                             const DirectoryHandle& to_folder,
                                             const std::filesystem::path& to_name) const {
  if (::renameat2(handle_->fd.get(), name.c_str(), to_folder.handle_->fd.get(), to_name.c_str(),
                  RENAME_NOREPLACE) != 0) {
    return fail();
  }
  return {};
}

// Replaces the destination in one step: whoever opens to_name gets either the old file or the new
// one, never a partly written mix. On failure both names stay as they were.
OsResult<void> DirectoryHandle::replace_child_file(const std::filesystem::path& name,
                                                   const std::filesystem::path& to_name) const {
  if (::renameat(handle_->fd.get(), name.c_str(), handle_->fd.get(), to_name.c_str()) != 0) {
    return fail();
  }
  return {};
}

// Removes a link itself, not its target, and refuses a folder.
OsResult<void> DirectoryHandle::remove_child_file(const std::filesystem::path& name) const {
  if (::unlinkat(handle_->fd.get(), name.c_str(), 0) != 0) return fail();
  return {};
}

// Succeeds only for an empty folder; a file or link fails with ENOTDIR.
OsResult<void> DirectoryHandle::remove_child_directory(const std::filesystem::path& name) const {
  if (::unlinkat(handle_->fd.get(), name.c_str(), AT_REMOVEDIR) != 0) return fail();
  return {};
}

OsResult<void> DirectoryHandle::remove_child_tree(const std::filesystem::path& name) const {
  return remove_tree_at(handle_->fd.get(), name.c_str());
}

// Writes out the whole file system that holds the folder. write_new_file and the renames do not
// sync by themselves, so their results may be lost in a power failure before this returns.
OsResult<void> DirectoryHandle::flush_volume() const {
  if (::syncfs(handle_->fd.get()) != 0) return fail();
  return {};
}

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

namespace {

// Creates the file when missing, so the first user needs no setup. Shared and exclusive locks meet
// only if they open the same file, hence one function for both.
int open_lock_file(const DirectoryHandle::Handle& folder, const std::filesystem::path& name) {
  return ::openat(folder.fd.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

OsResult<FileLock> FileLock::shared(const DirectoryHandle& folder,
                                    const std::filesystem::path& name) {
  Fd fd(open_lock_file(*folder.handle_, name));
  if (!fd.valid()) return fail();
  // Waits as long as someone holds the exclusive lock; a signal that interrupts the wait only
  // starts it again.
  while (::flock(fd.get(), LOCK_SH) != 0) {
    if (errno != EINTR) return fail();
  }
  return FileLock(std::make_unique<Handle>(Handle{std::move(fd)}));
}

OsResult<std::optional<FileLock>> FileLock::try_exclusive(const DirectoryHandle& folder,
                                                          const std::filesystem::path& name) {
  Fd fd(open_lock_file(*folder.handle_, name));
  if (!fd.valid()) return fail();
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // Held by someone else, shared or exclusive: an empty optional, which callers must tell apart
    // from an error.
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    return fail();
  }
  return std::optional<FileLock>(FileLock(std::make_unique<Handle>(Handle{std::move(fd)})));
}

}  // namespace corvell::platform
