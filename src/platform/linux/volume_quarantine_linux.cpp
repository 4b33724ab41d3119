/*
 * Finds the mounted volume a path lies on and prepares a private folder for the current user at
 * its top. volume_of resolves the path and picks the matching line of the mount table.
 * prepare_volume_quarantine takes such a volume, refuses network and read-only ones, then creates
 * or opens the folder and checks its owner and rights. These checks use open descriptors, so they
 * describe the folder that was opened even if its path changes meanwhile. volume_quarantine_path
 * only composes the path and checks nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/file_system.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/tree_removal.h"
#include "platform/volume_quarantine.h"

namespace corvell::platform {
namespace {

constexpr std::array<std::string_view, 12> kNetworkTypes{
    "nfs",  "nfs4",      "cifs", "smb3",   "smbfs",      "9p",
    "ceph", "glusterfs", "afs",  "lustre", "fuse.sshfs", "fuse.rclone"};

bool is_network(const std::string& type) {
  for (auto name : kNetworkTypes) {
    if (type == name) return true;
  }
  return false;
}

// Whether `path` is `top` or lies below it, comparing whole components.
bool lies_on(const std::string& path, const std::string& top) {
  // The root needs its own answer because it already ends in a separator: for "/home" the test
  // below would look at index 1 and find 'h'. For other tops that test keeps "/database" off
  // "/data", as index 5 holds 'b'.
  if (top == "/") return true;
  return path == top || (path.starts_with(top) && path[top.size()] == '/');
}

std::unexpected<VolumeQuarantineError> refuse(VolumeRefusal reason) {
  return std::unexpected(VolumeQuarantineError{reason, {}});
}

std::unexpected<VolumeQuarantineError> refuse_with(int code) {
  if (code == EROFS) return refuse(VolumeRefusal::read_only);
  if (code == ELOOP) return refuse(VolumeRefusal::link);
  return std::unexpected(VolumeQuarantineError{VolumeRefusal::system, os_error_from_code(code)});
}

// The effective user id keeps the folders of different users apart; user 1000 gets
// ".corvell-quarantine-1000".
std::string folder_name() {
  return ".corvell-quarantine-" + std::to_string(::geteuid());
}

}  // namespace

OsResult<MountedVolume> volume_of(const std::filesystem::path& path) {
  auto canonical = canonical_path(path);
  if (!canonical) return std::unexpected(canonical.error());
  const auto text = canonical->string();
  const MountLine* best = nullptr;
  // `best` points into this list, so the list must live until the result is built.
  const auto mounts = read_mount_table();
  for (const auto& mount : mounts) {
    // A later mount on the same point (or a deeper one) hides what is below it.
    if (lies_on(text, mount.mount_point) &&
        (best == nullptr || mount.mount_point.size() >= best->mount_point.size())) {
      // The longest match wins, and the later one on a tie: for "/mnt/a" with mounts "/", "/mnt"
      // and "/mnt", the sizes 1, 4 and 4 select the last.
      best = &mount;
    }
  }
  if (best == nullptr) return std::unexpected(os_error_from_code(ENOENT));
  // A volume counts as read-only when either this mount or the file system behind it has the "ro"
  // option.
  return MountedVolume{best->mount_point, best->id,
                       has_option(best->options, "ro") || has_option(best->super_options, "ro"),
                       is_network(best->type)};
}

OsResult<std::filesystem::path> volume_quarantine_path(const std::filesystem::path& top) {
  return top / folder_name();
}

std::expected<std::filesystem::path, VolumeQuarantineError> prepare_volume_quarantine(
    const MountedVolume& volume) {
  if (volume.network) return refuse(VolumeRefusal::network);
  if (volume.read_only) return refuse(VolumeRefusal::read_only);
  // The top folder is reached without a link at its own name.
  Fd top(::open(volume.top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // With O_DIRECTORY and O_NOFOLLOW together Linux reports a link as ENOTDIR, so that code is
  // refused as a link too.
  if (!top.valid()) return refuse_with(errno == ENOTDIR ? ELOOP : errno);
  struct stat top_stat {};
  if (::fstat(top.get(), &top_stat) != 0) return refuse_with(errno);
  // Anyone could have planted the folder in a top folder everyone may write to.
  if ((top_stat.st_mode & S_IWOTH) != 0 && (top_stat.st_mode & S_ISVTX) == 0) {
    // Mode 0777 ends here, while 1777 passes: the sticky bit keeps other users from removing or
    // renaming our folder.
    return refuse(VolumeRefusal::unsafe_top);
  }
  const auto name = folder_name();
  // Decides the cleanup and the reason given below: only a folder made by this call is removed on
  // refusal, one that was already there stays.
  bool made = false;
  if (::mkdirat(top.get(), name.c_str(), 0700) == 0) {
    made = true;
  } else if (errno != EEXIST) {
    return refuse_with(errno);
  }
  Fd folder(::openat(top.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return refuse_with(errno == ENOTDIR ? ELOOP : errno);
  struct stat own {};
  if (::fstat(folder.get(), &own) != 0) return refuse_with(errno);
  if (own.st_uid != ::geteuid()) {
    if (made) (void)::unlinkat(top.get(), name.c_str(), AT_REMOVEDIR);
    // A file system without owners (FAT) gives every entry the mount's owner.
    return refuse(made ? VolumeRefusal::no_permissions : VolumeRefusal::not_owned);
  }
  // Any right for group or others counts, for example 0750 & 077 = 050. An existing folder is then
  // refused, as others may already have reached into it.
  if ((own.st_mode & 077) != 0) {
    if (!made) return refuse(VolumeRefusal::not_owned);
    // The mode is read back because a file system may accept the change without storing it.
    if (::fchmod(folder.get(), 0700) != 0 || ::fstat(folder.get(), &own) != 0 ||
        (own.st_mode & 077) != 0) {
      (void)::unlinkat(top.get(), name.c_str(), AT_REMOVEDIR);
      return refuse(VolumeRefusal::no_permissions);
    }
  }
  return volume.top / name;
}

}  // namespace corvell::platform
