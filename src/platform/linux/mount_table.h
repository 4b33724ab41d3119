#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvell::platform {

// One line of /proc/self/mountinfo, in the order the kernel lists the mounts (a later mount on
// the same point hides the earlier ones).
struct MountLine {
  std::string id;
  std::string mount_point;  // unescaped
  std::string options;      // the mount's own options ("rw,relatime")
  std::string type;         // "ext4", "tmpfs", "fuse.sshfs"
  std::string super_options;
};

[[nodiscard]] std::vector<MountLine> read_mount_table();

// The project volumes among these mounts (see `project_volumes`).
[[nodiscard]] std::vector<std::filesystem::path> project_volumes_of(
    const std::vector<MountLine>& mounts);

// Whether a comma-separated option list holds `option` itself.
[[nodiscard]] bool has_option(const std::string& options, const std::string& option);

}  // namespace corvell::platform
