#include <gtest/gtest.h>
#include <sys/statvfs.h>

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

}  // namespace
}  // namespace corvell
