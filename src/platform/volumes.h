#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvell::platform {

// One mounted volume with its sizes: `total_bytes` is the volume's size, `available_bytes` its
// free space as the system's own tools show it: on Windows all of the volume's free bytes, on
// Linux the blocks free to an ordinary user, as `df` shows them (the blocks reserved for root
// are not free to the user).
struct VolumeInfo {
  std::filesystem::path mount_point;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

// The fixed and removable local volumes that have a mount point, one entry per mount point, in
// the system's enumeration order. Virtual and network file systems are left out, and so is a
// volume whose sizes cannot be read.
[[nodiscard]] std::vector<VolumeInfo> list_volumes();

// The tops of the local volumes where a user may keep projects (a second disk, a data partition,
// a drive other than C:), each once: the volumes `list_volumes` would list, less those mounted
// read-only and the system's own. On Linux the root file system and the mounts inside system
// folders (/boot, /usr, /var, /opt, /srv, /nix, /snap, /run but /run/media, ...) are left out; on
// Windows the drive that shows the whole host file system under Wine (its Z:) is left out. The
// caller leaves out the volume that holds the home.
[[nodiscard]] std::vector<std::filesystem::path> project_volumes();

}  // namespace corvell::platform
