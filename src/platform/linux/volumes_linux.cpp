#include <sys/statvfs.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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
  if (type.starts_with("fuse.") && type != "fuse.ntfs-3g" && type != "fuseblk") return true;
  for (auto name : kLeftOut) {
    if (type == name) return true;
  }
  return false;
}

// Mount points escape space, tab, line feed and backslash as three octal digits.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const auto digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
        out +=
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<VolumeInfo> list_volumes() {
  std::vector<VolumeInfo> volumes;
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source options
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    fields >> id >> parent >> device >> root >> mount_point;
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type;
    fields >> type;
    if (type.empty() || left_out(type)) continue;

    const auto path = unescape(mount_point);
    bool listed = false;
    for (const auto& volume : volumes) listed = listed || volume.mount_point == path;
    if (listed) continue;  // a later mount on the same point; its sizes are what statvfs sees
    struct statvfs stats {};
    if (::statvfs(path.c_str(), &stats) != 0 || stats.f_blocks == 0) continue;
    const std::uint64_t fragment = stats.f_frsize != 0 ? stats.f_frsize : stats.f_bsize;
    volumes.push_back(VolumeInfo{path, static_cast<std::uint64_t>(stats.f_blocks) * fragment,
                                 static_cast<std::uint64_t>(stats.f_bavail) * fragment});
  }
  return volumes;
}

}  // namespace corvell::platform
