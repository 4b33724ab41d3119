// Findings on a second volume go to that volume's own quarantine folder, by a rename that never
// copies; the volume can be unplugged and plugged in again between the steps. The volume is a
// real mount made by the test (root only; skipped with the reason elsewhere).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "host/system_commands.h"
#include "quarantine_items_fixture.h"
#include "support/scoped_mount.h"

namespace corvell {
namespace {

using testing::QuarantineItemsTest;
using testing::read_text;
using testing::ScopedVolume;
namespace fs = std::filesystem;

// Quarantines items that live on a different mount from the home quarantine and checks where their
// data ends up. The fixture mounts a volume under dir_, and the tests build a project on it, move
// its dependencies through the inherited move(), and compare inodes, listings and snapshot totals.
// A file that keeps its device and inode number was renamed, not copied. Order matters: the volume
// must be plugged in before its items can be listed, restored or purged, and each refusal case
// undoes its change before the next begins.
constexpr char kOtherVolume[] = "隔离目录与该路径不在同一磁盘上，无法移动";

// Inode numbers are unique only within one file system, so the device is compared as well. A copy
// made while the original still exists differs in at least one of the two.
struct Inode {
  dev_t device = 0;
  ino_t number = 0;
  bool operator==(const Inode&) const = default;
};

// lstat does not follow links, so a link left in place of the file would show its own inode. If
// the call fails, the failure is recorded and the zeroed values are returned.
Inode inode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

class SecondVolumeTest : public QuarantineItemsTest {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the bodies use volume_ without
  // checking that the mount succeeded.
  void SetUp() override {
    QuarantineItemsTest::SetUp();
    volume_ = std::make_unique<ScopedVolume>(dir_ / "store", dir_ / "disk");
    if (!volume_->made()) {
      GTEST_SKIP() << "mounting a second volume was refused (needs root and mount(2)): skipped";
    }
  }

  fs::path top() const { return volume_->top(); }
  // The name ends in the effective user id, so user 1000 gets .corvell-quarantine-1000 and root
  // gets .corvell-quarantine-0.
  fs::path volume_quarantine() const {
    return top() / (".corvell-quarantine-" + std::to_string(::geteuid()));
  }

  // An error is recorded as a failure and then becomes an empty list, so a test that expects no
  // entries still fails when listing itself broke.
  std::vector<QuarantineEntry> listed() {
    auto entries = list_quarantine(host_.host());
    EXPECT_TRUE(entries) << entries.error();
    return entries.value_or(std::vector<QuarantineEntry>{});
  }

  SystemSnapshot snapshot() {
    auto taken = get_system_snapshot(host_.host());
    EXPECT_TRUE(taken) << taken.error();
    return taken.value_or(SystemSnapshot{});
  }

  // A member of the derived class is destroyed before the base fixture's members, so the volume
  // goes before what it was built on.
  std::unique_ptr<ScopedVolume> volume_;
};

TEST_F(SecondVolumeTest, ItemsAreQuarantinedListedRestoredAndPurgedThereWithoutACopy) {
  const auto dependencies = project_dependencies(top() / "proj");
  const auto payload = dependencies / "pkg" / "index.js";
  const auto before = inode_of(payload);

  auto moved = move({dependencies.string()});
  ASSERT_EQ(moved.succeeded, 1U) << moved.items.at(0).message;
  EXPECT_FALSE(fs::exists(dependencies));
  EXPECT_EQ(item_folders(), 0U);  // nothing went to the home volume's quarantine

  // The volume's folder is the user's alone.
  struct stat own {};
  ASSERT_EQ(::lstat(volume_quarantine().c_str(), &own), 0);
  EXPECT_TRUE(S_ISDIR(own.st_mode));
  // The mask keeps the setuid, setgid and sticky bits too, so the mode must be exactly 0700 with
  // nothing extra set.
  EXPECT_EQ(own.st_mode & 07777, 0700U);
  EXPECT_EQ(own.st_uid, ::geteuid());

  auto entries = listed();
  ASSERT_EQ(entries.size(), 1U);
  const auto id = entries[0].id;
  EXPECT_EQ(entries[0].volume, top().string());
  EXPECT_EQ(entries[0].originalPath, dependencies.string());
  // The item's content folder is the moved folder itself: pkg/index.js keeps its relative path
  // below it and its old inode.
  EXPECT_EQ(inode_of(volume_quarantine() / id / "content" / "pkg" / "index.js"), before);
  auto taken = snapshot();
  EXPECT_EQ(taken.quarantineBytes, entries[0].sizeBytes);
  ASSERT_EQ(taken.quarantineVolumes.size(), 1U);
  EXPECT_EQ(taken.quarantineVolumes[0],
            (QuarantineVolumeBytes{top().string(), entries[0].sizeBytes, 1}));

  // Unplugged, its items are not listed but counted; plugged in again, they are back.
  volume_->unplug();
  EXPECT_TRUE(listed().empty());
  taken = snapshot();
  // The volume is unmounted here, so this count has to come from a record kept somewhere else.
  EXPECT_EQ(taken.quarantineOfflineItems, 1U);
  EXPECT_EQ(taken.quarantineBytes, 0U);
  ASSERT_TRUE(volume_->plug_in());
  ASSERT_EQ(listed().size(), 1U);
  EXPECT_EQ(snapshot().quarantineOfflineItems, 0U);

  auto restored = restore_items(host_.host(), IdsRequest{{id}});
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->succeeded, 1U) << restored->items.at(0).message;
  EXPECT_EQ(inode_of(payload), before);
  EXPECT_TRUE(listed().empty());

  moved = move({dependencies.string()});
  ASSERT_EQ(moved.succeeded, 1U) << moved.items.at(0).message;
  volume_->unplug();
  ASSERT_TRUE(volume_->plug_in());
  // The id is read afresh because this is a second move of the same folder, and the purge needs
  // the id of that one.
  entries = listed();
  ASSERT_EQ(entries.size(), 1U);
  auto purged = purge_items(host_.host(), IdsRequest{{entries[0].id}});
  ASSERT_TRUE(purged) << purged.error();
  EXPECT_EQ(purged->succeeded, 1U) << purged->items.at(0).message;
  EXPECT_FALSE(fs::exists(dependencies));
  EXPECT_TRUE(listed().empty());
  delete_all_leftovers(host_.host());
  for (const auto& left : fs::directory_iterator(volume_quarantine())) {
    EXPECT_EQ(left.path().filename(), ".lock");
  }
}

// Where no folder of the user's alone can be kept on the volume, the move fails with the reason
// and nothing moves or is made.
TEST_F(SecondVolumeTest, VolumesWithoutASafeQuarantineFolderRefuseTheMove) {
  // The cases run one after another on a single mount, so undo must take back everything prepare
  // did.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> undo;
    const char* reason;
  };
  const auto folder = volume_quarantine();
  const std::vector<Case> cases{
      {"a top folder everyone may write to, without the sticky bit",
       [&] { fs::permissions(top(), fs::perms(0777)); },
       [&] { fs::permissions(top(), fs::perms(0755)); }, "该磁盘的顶层文件夹人人可写且未设粘滞位"},
      {"a read-only volume", [&] { ASSERT_TRUE(volume_->remount_read_only(true)); },
       [&] { ASSERT_TRUE(volume_->remount_read_only(false)); }, "该磁盘为只读"},
      {"a link in place of the quarantine folder",
       [&] {
         fs::create_directory(top() / "elsewhere");
         fs::create_directory_symlink(top() / "elsewhere", folder);
       },
       [&] {
         // fs::remove deletes the link, not its target. It also throws on a folder that is not
         // empty, so this undo fails if anything was put into the target.
         fs::remove(folder);
         fs::remove(top() / "elsewhere");
       },
       "该磁盘的顶层文件夹或隔离文件夹是链接"},
      {"a quarantine folder others can enter",
       [&] {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms(0755));
       },
       [&] { fs::remove(folder); }, "该磁盘上的隔离文件夹不属于当前用户或他人可以访问"},
  };
  // Built once, while the volume is still writable. Each refused move must leave it in place for
  // the next case.
  const auto dependencies = project_dependencies(top() / "proj");
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    refusal.prepare();
    auto report = move({dependencies.string()});
    ASSERT_EQ(report.items.size(), 1U);
    EXPECT_EQ(report.items[0].message, std::string(kOtherVolume) + "：" + refusal.reason);
    EXPECT_EQ(read_text(dependencies / "pkg" / "index.js"), "module.exports = 1;\n");
    EXPECT_EQ(item_folders(), 0U);
    // symlink_status does not follow links, so the link case skips this block, while a real folder
    // must have stayed empty.
    if (fs::is_directory(fs::symlink_status(folder))) {
      EXPECT_TRUE(fs::is_empty(folder));
    }
    refusal.undo();
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
}

// Where the caller names no index, another volume stays out of reach as before.
TEST_F(SecondVolumeTest, WithoutAnIndexAnotherVolumeCannotBeUsed) {
  const auto dependencies = project_dependencies(top() / "proj");
  ASSERT_TRUE(platform::create_directories(quarantine()));
  auto report = quarantine_items_in(quarantine(), QuarantineRequest{{dependencies.string()}});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->items.size(), 1U);
  // The bare text, without the colon and reason that the refusals above add.
  EXPECT_EQ(report->items[0].message, kOtherVolume);
  EXPECT_TRUE(fs::exists(dependencies / "pkg" / "index.js"));
  EXPECT_FALSE(fs::exists(volume_quarantine()));
}

}  // namespace
}  // namespace corvell
