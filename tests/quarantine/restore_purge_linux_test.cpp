// Restores and purges that meet what only Linux can set up in a test: links made by the test
// (Wine makes none), a mount point and an immutable file that cannot be removed, and a descriptor
// limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "host/quarantine_commands.h"
#include "host/system_commands.h"
#include "restore_purge_fixture.h"
#include "system/system_snapshot.h"

namespace corvell {
namespace {

using testing::read_text;
using testing::RestorePurgeTest;
using testing::write_text;
namespace fs = std::filesystem;

TEST_F(RestorePurgeTest, RestoreNeverReplacesALinkAtTheOldPlace) {
  const auto dangling = home() / "b.log";
  const auto id = add_item(dangling, "quarantined");
  fs::create_directories(home());
  fs::create_symlink(home() / "nowhere", dangling);

  auto report = restore({id});
  EXPECT_EQ(report.items, (std::vector<OperationOutcome>{
                              {dangling.string(), false, "原位置已存在同名项目，请先处理冲突"}}));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(home() / "nowhere"));
  EXPECT_EQ(listed(), 1U);
}

TEST_F(RestorePurgeTest, PurgeRemovesLinksButNeverWhatTheyPointTo) {
  write_text(home() / "outside" / "keep.txt", "precious");
  const auto id = add_item(home() / "proj" / "node_modules", "");
  const auto content = quarantine() / id / "content";
  fs::remove(content);
  write_text(content / "pkg" / "index.js", "x");
  fs::create_directory_symlink(home() / "outside", content / "linked");
  fs::create_symlink(home() / "outside" / "keep.txt", content / "pkg" / "keep-link");

  auto report = purge({id});
  EXPECT_EQ(report.succeeded, 1U);
  EXPECT_FALSE(fs::exists(fs::symlink_status(quarantine() / id)));
  EXPECT_EQ(read_text(home() / "outside" / "keep.txt"), "precious");
}

TEST_F(RestorePurgeTest, AnItemThatCannotBeDeletedGoesBackIntoTheListCountingWhatIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a folder that cannot be removed";
  const auto one = add_item(home() / "one", "1");
  const auto two = add_item(home() / "two", "22");
  fs::remove(quarantine() / two / "content");
  write_text(quarantine() / two / "content" / "data", "22");
  const auto three = add_item(home() / "three", "333");
  // A mount point inside the second item's payload cannot be removed while mounted.
  const auto busy = quarantine() / two / "content" / "busy";
  fs::create_directories(busy);
  if (::mount("tmpfs", busy.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount tmpfs here";
  }
  write_text(busy / "kept", "4444");
  auto report = purge({one, two, three});
  const bool still_mounted = ::umount2(busy.c_str(), MNT_DETACH) == 0;

  EXPECT_EQ(report.succeeded, 2U);
  EXPECT_EQ(report.failed, 1U);
  EXPECT_EQ(report.reclaimedBytes, 4U);  // 1 + 3: the failed item counts nothing
  EXPECT_EQ(report.items[1].target, (home() / "two").string());
  EXPECT_TRUE(report.items[1].message.starts_with("永久删除未完成：Device or resource busy"))
      << report.items[1].message;
  // The item is back in the list under its id, its record counting what is still on disk: the
  // mount point (whose files were deleted) and nothing of "data".
  EXPECT_TRUE(still_mounted);
  auto left = list_quarantine(host_.host());
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1U);
  EXPECT_EQ((*left)[0].id, two);
  EXPECT_EQ((*left)[0].sizeBytes, 0U);
  EXPECT_EQ((*left)[0].itemCount, 1U);
  EXPECT_FALSE(fs::exists(quarantine() / two / "content" / "data"));
  EXPECT_EQ(purge({two}).succeeded, 1U);
  EXPECT_EQ(listed(), 0U);
}

// Sets or clears the immutable flag, which stops even root from deleting a file.
bool set_immutable(const fs::path& file, bool on) {
  const auto command =
      std::string("chattr ") + (on ? "+i" : "-i") + " '" + file.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST_F(RestorePurgeTest, AnImmutableFileKeepsItsItemListedAndCounted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file immutable";
  const auto id = add_item(home() / "cache", "");
  const auto content = quarantine() / id / "content";
  fs::remove(content);
  write_text(content / "a" / "gone.bin", std::string(1000, 'g'));
  write_text(content / "b" / "stuck.bin", std::string(300, 's'));
  if (!set_immutable(content / "b" / "stuck.bin", true)) {
    GTEST_SKIP() << "the file system here keeps no immutable flag";
  }
  const auto report = purge({id});
  set_immutable(quarantine() / (".purge-" + id) / "content" / "b" / "stuck.bin", false);
  set_immutable(content / "b" / "stuck.bin", false);

  ASSERT_EQ(report.items.size(), 1U);
  EXPECT_FALSE(report.items[0].success);
  EXPECT_EQ(report.items[0].message, "永久删除未完成：Operation not permitted (os error 1)");
  auto left = list_quarantine(host_.host());
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1U);
  EXPECT_EQ((*left)[0].id, id);
  // The removal stops at the immutable file; whether "a" went before depends on the listing
  // order. The record counts exactly what is left.
  const std::uint64_t on_disk = 300U + (fs::exists(content / "a" / "gone.bin") ? 1000U : 0U);
  EXPECT_EQ((*left)[0].sizeBytes, on_disk);
  auto snapshot = get_system_snapshot(host_.host());
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->quarantineBytes, on_disk);
  EXPECT_EQ(read_text(content / "b" / "stuck.bin"), std::string(300, 's'));
  EXPECT_EQ(purge({id}).succeeded, 1U);
}

// An item far deeper than the descriptors the process may hold: the removal holds a fixed number
// at any depth.
TEST_F(RestorePurgeTest, ADeepItemIsPurgedWithFewDescriptors) {
  const auto id = add_item(home() / "deep", "");
  const auto content = quarantine() / id / "content";
  fs::remove(content);
  fs::create_directories(content);
  // Deeper than PATH_MAX allows to name in one path: made one folder at a time.
  int fd = ::open(content.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 2000; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0777), 0);
    if (level % 100 == 0) {
      const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      ASSERT_GE(file, 0);
      ::close(file);
    }
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto report = purge({id});
  ::setrlimit(RLIMIT_NOFILE, &before);

  EXPECT_EQ(report.items,
            (std::vector<OperationOutcome>{{(home() / "deep").string(), true, "已永久删除"}}));
  EXPECT_EQ(listed(), 0U);
  EXPECT_FALSE(fs::exists(quarantine() / id));
  EXPECT_FALSE(fs::exists(quarantine() / (".purge-" + id)));
}

}  // namespace
}  // namespace corvell
