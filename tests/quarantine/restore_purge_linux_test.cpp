// Restores and purges that meet what only Linux can set up in a test: links made by the test
// (Wine makes none) and a mount point that cannot be removed.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "restore_purge_fixture.h"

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

TEST_F(RestorePurgeTest, PurgeGoesOnAfterAnItemThatCannotBeDeleted) {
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
  auto report = purge({one, two, three});
  const auto purging = quarantine() / (".purge-" + two);
  const bool still_mounted = ::umount((purging / "content" / "busy").c_str()) == 0;

  EXPECT_EQ(report.succeeded, 2U);
  EXPECT_EQ(report.failed, 1U);
  EXPECT_EQ(report.reclaimedBytes, 4U);  // 1 + 3: the failed item counts nothing
  EXPECT_EQ(report.items[1].target, (home() / "two").string());
  EXPECT_TRUE(report.items[1].message.starts_with("永久删除失败：Device or resource busy"))
      << report.items[1].message;
  // The failed item left the list before anything of it was deleted, so no half-deleted item is
  // ever listed; the next operation finishes the deletion once it can.
  EXPECT_TRUE(still_mounted);
  EXPECT_EQ(listed(), 0U);
  EXPECT_TRUE(fs::exists(purging / "content" / "busy"));
  EXPECT_TRUE(purge({}).items.empty());
  EXPECT_FALSE(fs::exists(purging));
}

}  // namespace
}  // namespace corvell
