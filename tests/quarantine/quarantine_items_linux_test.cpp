// Failures only Linux can make in a test: links made by the test (Wine makes none), and full file
// systems mounted with tmpfs. Other volumes are covered by second_volume_linux_test.cpp and, on
// Windows, by tests/windows (drive D: of scripts/test-windows.sh).

#include <gtest/gtest.h>

#include "quarantine_items_fixture.h"
#include "support/scoped_mount.h"

namespace corvell {
namespace {

using testing::QuarantineItemsTest;
using testing::read_text;
using testing::refused;
using testing::ScopedTmpfs;
namespace fs = std::filesystem;

TEST_F(QuarantineItemsTest, RefusesLinksAndPathsThroughThem) {
  const auto dependencies = project_dependencies(home() / "proj");
  fs::create_directory_symlink(dependencies, home() / "link-to-deps");
  const auto inside = project_dependencies(quarantine() / "stray-project");
  fs::create_directory_symlink(dir_ / "data", dir_ / "alias");
  const auto inside_through_alias =
      dir_ / "alias" / "com.corvell.desktop" / "quarantine" / "stray-project" / "node_modules";

  const std::vector<std::string> paths{(home() / "link-to-deps").string(),
                                       inside_through_alias.string()};
  auto report = move(paths);
  ASSERT_EQ(report.items.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(report.items[i], (OperationOutcome{paths[i], false, refused("路径中含有链接")}))
        << paths[i];
  }
  EXPECT_TRUE(fs::exists(dependencies / "pkg" / "index.js"));
  EXPECT_TRUE(fs::exists(inside / "pkg" / "index.js"));
  EXPECT_EQ(item_folders(), 1U);  // only the stray project placed there by the test
}

TEST_F(QuarantineItemsTest, AFullDiskSaysSoAndLeavesNoRecordAndNoItemFolder) {
  // Everything on one tiny file system whose inodes run out exactly at the record.
  ScopedTmpfs small(dir_.path(), "size=1m,nr_inodes=9");
  if (!small.mounted()) GTEST_SKIP() << "needs root to mount a small file system";
  // Inodes: the root, data/com.corvell.desktop/quarantine (3), its lock file, user-temp and the
  // file (2), and the item folder (1) leave none for the record.
  const auto file = old_temp_file("old.log", "abc");
  ASSERT_TRUE(move({}).items.empty());   // creates the folder and its lock file
  fs::create_directory(dir_ / "spare");  // uses the one inode left over
  auto report = move({file.string()});
  ASSERT_EQ(report.items.size(), 1U);
  EXPECT_EQ(report.items[0].message,
            "磁盘空间已满，无法写入隔离记录：No space left on device (os error 28)");
  EXPECT_EQ(read_text(file), "abc");
  EXPECT_EQ(item_folders(), 0U);
}

TEST_F(QuarantineItemsTest, AReadOnlyVolumeSaysSoAndStaysListable) {
  ScopedTmpfs volume(dir_.path());
  if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a file system";
  const auto file = old_temp_file("old.log", "abc");
  ASSERT_TRUE(move({}).items.empty());  // creates the folder and its lock file
  ASSERT_TRUE(volume.remount_read_only());
  auto report = quarantine_items(host_.host(), QuarantineRequest{{file.string()}});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), "无法写入隔离区（磁盘为只读）：Read-only file system (os error 30)");
  EXPECT_EQ(read_text(file), "abc");
  auto listed = list_quarantine(host_.host());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->empty());
}

// An old item of the desktop trash goes into the quarantine like any item, and a restore puts it
// back where the trash keeps it, beside its info file.
TEST_F(QuarantineItemsTest, AnOldTrashItemIsMovedAndRestoredIntoTheTrash) {
  const auto item = testing::trash_info(dir_ / "data", "old.log", testing::days(40));
  testing::write_text(item, "old");
  auto report = move({item.string()});
  ASSERT_EQ(report.succeeded, 1U) << report.items[0].message;
  EXPECT_FALSE(fs::exists(item));
  const auto listed = list_quarantine(host_.host());
  ASSERT_TRUE(listed && listed->size() == 1U);
  const auto restored = restore_items(host_.host(), IdsRequest{{listed->front().id}});
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->succeeded, 1U);
  EXPECT_EQ(read_text(item), "old");
  EXPECT_TRUE(fs::exists(dir_ / "data" / "Trash" / "info" / "old.log.trashinfo"));
}

}  // namespace
}  // namespace corvell
