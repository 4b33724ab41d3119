#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "platform/linux/mount_table.h"
#include "platform/volumes.h"

namespace corvell {
namespace {

// The free space is what an ordinary user may fill, as `df` shows it: the blocks reserved for
// root (5% of an ext4 volume unless changed) are not counted.
TEST(Volumes, AvailableBytesAreTheBlocksFreeToTheUser) {
  constexpr std::uint64_t kSlack = 256ULL << 20;  // other programs write meanwhile
  const auto volumes = platform::list_volumes();
  ASSERT_FALSE(volumes.empty());
  for (const auto& volume : volumes) {
    struct statvfs stats {};
    ASSERT_EQ(::statvfs(volume.mount_point.c_str(), &stats), 0) << volume.mount_point;
    const std::uint64_t fragment = stats.f_frsize != 0 ? stats.f_frsize : stats.f_bsize;
    const std::uint64_t user_free = static_cast<std::uint64_t>(stats.f_bavail) * fragment;
    const std::uint64_t distance = volume.available_bytes > user_free
                                       ? volume.available_bytes - user_free
                                       : user_free - volume.available_bytes;
    EXPECT_LE(distance, kSlack) << volume.mount_point << ": " << volume.available_bytes
                                << " listed, " << user_free << " free to the user";
  }
}

// Projects are looked for on the user's data volumes, never on the system's own mounts.
TEST(Volumes, ProjectVolumesAreTheUsersDataMounts) {
  const auto line = [](std::string mount_point, std::string type, std::string options = "rw") {
    return platform::MountLine{"1", std::move(mount_point), std::move(options), std::move(type),
                               ""};
  };
  const std::vector<platform::MountLine> mounts{
      line("/", "ext4"),
      line("/boot/efi", "vfat"),
      line("/var/lib/docker", "ext4"),
      line("/run/user/1000", "tmpfs"),
      line("/run/media", "ext4"),
      line("/home", "ext4"),
      line("/data", "xfs"),
      line("/mnt/work", "btrfs"),
      line("/mnt/work", "btrfs"),
      line("/media/dev/usb", "exfat"),
      line("/run/media/dev/disk", "ext4"),
      line("/mnt/iso", "iso9660", "ro"),
      line("/mnt/share", "nfs4"),
      line("/mnt/sshfs", "fuse.sshfs"),
      line("/mnt/ntfs", "fuseblk"),
      line("/srv/data", "ext4"),
      line("/usrdata", "ext4"),
  };
  std::vector<std::string> tops;
  for (const auto& top : platform::project_volumes_of(mounts)) tops.push_back(top.string());
  EXPECT_EQ(tops, (std::vector<std::string>{"/home", "/data", "/mnt/work", "/media/dev/usb",
                                            "/run/media/dev/disk", "/mnt/ntfs", "/usrdata"}));
}

}  // namespace
}  // namespace corvell
