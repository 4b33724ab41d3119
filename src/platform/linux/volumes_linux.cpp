/*
 * Selects volumes from the mount table for two purposes. project_volumes keeps mounts that are not
 * marked read-only and lie outside the system's folders, while list_volumes reports sizes and
 * applies neither of these rules, so "/" can appear only in the latter. Both drop file systems by
 * type through left_out and name each mount point once. project_volumes_of decides from the given
 * lines alone, without asking the system about them.
 */
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/linux/mount_table.h"
#include "platform/volumes.h"

namespace corvell::platform {
namespace {

// File systems that hold no user data on a local disk: kernel views, memory file systems, network
// shares and package images.
constexpr std::array<std::string_view, 30> kLeftOut{
    "proc",        "sysfs",    "devtmpfs",   "devpts",  "tmpfs",     "ramfs",
    "cgroup",      "cgroup2",  "securityfs", "debugfs", "tracefs",   "configfs",
    "fusectl",     "mqueue",   "hugetlbfs",  "pstore",  "bpf",       "autofs",
    "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",    "selinuxfs", "squashfs",
    "nfs",         "nfs4",     "cifs",       "smb3",    "smbfs",     "9p"};

bool left_out(std::string_view type) {
  // FUSE types are left out by prefix, so "fuse.sshfs" needs no entry in the table; "fuse.ntfs-3g"
  // is kept because it serves NTFS disks.
  if (type.starts_with("fuse.") && type != "fuse.ntfs-3g" && type != "fuseblk") return true;
  for (auto name : kLeftOut) {
    if (type == name) return true;
  }
  return false;
}

// Mount points inside these folders belong to the system, not to the user's data.
constexpr std::array<std::string_view, 12> kSystemFolders{"/boot", "/efi", "/usr",  "/var",
                                                          "/opt",  "/srv", "/nix",  "/snap",
                                                          "/run",  "/sys", "/proc", "/dev"};

// The separator check stops partial names from matching: "/variable" starts with "/var" but has
// 'i' at index 4, while "/var/log" has '/' there.
bool is_same_or_below(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

bool is_system_mount(std::string_view mount_point) {
  // The root is not in kSystemFolders, and no entry there would match it.
  if (mount_point == "/") return true;
  // Removable disks the desktop mounts for the user.
  if (is_same_or_below(mount_point, "/run/media") && mount_point != "/run/media") return false;
  // This has to follow the "/run/media" test, or "/run/media/user/disk" would be caught by "/run".
  // The folder "/run/media" itself still is.
  for (auto folder : kSystemFolders) {
    if (is_same_or_below(mount_point, folder)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::filesystem::path> project_volumes_of(const std::vector<MountLine>& mounts) {
  std::vector<std::filesystem::path> tops;
  for (const auto& mount : mounts) {
    if (left_out(mount.type) || has_option(mount.options, "ro") ||
        is_system_mount(mount.mount_point)) {
      continue;
    }
    const std::filesystem::path top(mount.mount_point);
    // Several mounts can share one point; the first keeps its place and the others add nothing.
    if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
  }
  return tops;
}

std::vector<std::filesystem::path> project_volumes() {
  return project_volumes_of(read_mount_table());
}

std::vector<VolumeInfo> list_volumes() {
  std::vector<VolumeInfo> volumes;
  for (const auto& mount : read_mount_table()) {
    if (left_out(mount.type)) continue;
    const auto& path = mount.mount_point;
    bool listed = false;
    for (const auto& volume : volumes) listed = listed || volume.mount_point == path;
    if (listed) continue;  // a later mount on the same point; its sizes are what statvfs sees
    struct statvfs stats {};
    // A volume that cannot be queried is skipped without failing the list, and so is one that
    // reports no blocks, as it has no size to show.
    if (::statvfs(path.c_str(), &stats) != 0 || stats.f_blocks == 0) continue;
    // statvfs counts blocks in units of f_frsize, with f_bsize standing in when that is zero: 1000
    // blocks of 4096 bytes give 4096000. The free figure uses f_bavail, the space open to
    // unprivileged users, so used space cannot be derived exactly from the two.
    const std::uint64_t fragment = stats.f_frsize != 0 ? stats.f_frsize : stats.f_bsize;
    volumes.push_back(VolumeInfo{path, static_cast<std::uint64_t>(stats.f_blocks) * fragment,
                                 static_cast<std::uint64_t>(stats.f_bavail) * fragment});
  }
  return volumes;
}

}  // namespace corvell::platform
