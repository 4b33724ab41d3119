#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "quarantine/purge_items.h"
#include "quarantine/restore_items.h"
#include "quarantine_fixture.h"

namespace corvell {
namespace {

using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

class RestorePurgeTest : public testing::QuarantineFixture {
 protected:
  OperationReport restore(std::vector<std::string> ids) {
    auto report = restore_items(host_.host(), IdsRequest{std::move(ids)});
    EXPECT_TRUE(report) << report.error();
    return *report;
  }
  OperationReport purge(std::vector<std::string> ids) {
    auto report = purge_items(host_.host(), IdsRequest{std::move(ids)});
    EXPECT_TRUE(report) << report.error();
    return *report;
  }
  std::size_t listed() { return list_quarantine(host_.host())->size(); }
};

TEST_F(RestorePurgeTest, RestorePutsTheItemBackAndRecreatesMissingParents) {
  const auto original = home() / "gone" / "deeper" / "old.log";
  const auto id = add_item(original, "abc");
  ASSERT_FALSE(fs::exists(home()));

  auto report = restore({id});
  EXPECT_EQ(report.succeeded, 1U);
  EXPECT_EQ(report.reclaimedBytes, 0U);
  EXPECT_EQ(report.items,
            (std::vector<OperationOutcome>{{original.string(), true, "已恢复到原位置"}}));
  EXPECT_EQ(read_text(original), "abc");
  EXPECT_FALSE(fs::exists(quarantine() / id));
  EXPECT_EQ(listed(), 0U);
  // The emptied folder left the listed names; it is deleted apart from the restore.
  const auto leftover = quarantine() / (".restored-" + id);
  EXPECT_TRUE(fs::exists(leftover / "manifest.json"));
  EXPECT_FALSE(fs::exists(leftover / "content"));
  delete_restored_leftovers(quarantine());
  EXPECT_FALSE(fs::exists(leftover));
}

// The command answers before the emptied folders are deleted, deletes them right after, and a
// leftover that a crash or shutdown kept is finished off by the next operation.
TEST_F(RestorePurgeTest, RestoredFoldersAreDeletedAfterTheAnswerOrByTheNextOperation) {
  const auto a = add_item(home() / "a.log", "a");
  const auto b = add_item(home() / "b.log", "b");
  auto answer = host_.call("restore_items", Json{{"request", {{"ids", {a, a}}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["succeeded"], 1);
  EXPECT_EQ((*answer)["items"][1]["message"].get<std::string>().rfind("无法读取隔离记录：", 0), 0U)
      << (*answer)["items"][1];
  const auto leftover_a = quarantine() / (".restored-" + a);
  for (int wait = 0; wait < 1000 && fs::exists(leftover_a); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(leftover_a));
  EXPECT_EQ(read_text(home() / "a.log"), "a");

  // A leftover of a restore whose clean-up never ran.
  EXPECT_EQ(restore({b}).succeeded, 1U);
  ASSERT_TRUE(fs::exists(quarantine() / (".restored-" + b)));
  EXPECT_EQ(purge({}).items.size(), 0U);
  EXPECT_FALSE(fs::exists(quarantine() / (".restored-" + b)));
  EXPECT_EQ(read_text(home() / "b.log"), "b");
}

TEST_F(RestorePurgeTest, RestoreNeverReplacesWhatIsAtTheOldPlace) {
  const auto occupied = home() / "a.log";
  const auto dangling = home() / "b.log";
  const auto id_a = add_item(occupied, "quarantined");
  const auto id_b = add_item(dangling, "quarantined");
  write_text(occupied, "new file");
  fs::create_symlink(home() / "nowhere", dangling);

  auto report = restore({id_a, id_b});
  EXPECT_EQ(report.failed, 2U);
  EXPECT_EQ(report.items[0],
            (OperationOutcome{occupied.string(), false, "原位置已存在同名项目，请先处理冲突"}));
  EXPECT_EQ(report.items[1],
            (OperationOutcome{dangling.string(), false, "原位置已存在同名项目，请先处理冲突"}));
  EXPECT_EQ(read_text(occupied), "new file");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(home() / "nowhere"));
  EXPECT_EQ(listed(), 2U);
}

TEST_F(RestorePurgeTest, IdsAreAcceptedInEveryWrittenFormAndAnsweredInOrder) {
  const auto id = add_item(home() / "x.tmp", "1");
  std::string upper = id;
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  std::string plain = id;
  std::erase(plain, '-');

  auto report = restore({"abc", "{" + upper + "}", "urn:uuid:" + id});
  ASSERT_EQ(report.items.size(), 3U);
  EXPECT_EQ(report.items[0], (OperationOutcome{"abc", false, "隔离项 ID 无效"}));
  EXPECT_TRUE(report.items[1].success);
  EXPECT_EQ(report.items[2],
            (OperationOutcome{"urn:uuid:" + id, false,
                              "无法读取隔离记录：No such file or directory (os error 2)"}));
  EXPECT_EQ(
      purge({plain}).items[0],
      (OperationOutcome{plain, false, "永久删除失败：No such file or directory (os error 2)"}));
}

TEST_F(RestorePurgeTest, CorruptRecordBlocksRestoreButNotPurge) {
  const auto id = add_item(home() / "x.tmp", "12345");
  write_text(quarantine() / id / "manifest.json", "{\"id\": 1");

  auto restored = restore({id});
  EXPECT_EQ(restored.items[0].target, id);
  EXPECT_TRUE(restored.items[0].message.starts_with("隔离记录已损坏："))
      << restored.items[0].message;
  EXPECT_TRUE(fs::exists(quarantine() / id / "content"));

  auto purged = purge({id});
  EXPECT_EQ(purged.items, (std::vector<OperationOutcome>{{id, true, "已永久删除"}}));
  EXPECT_EQ(purged.reclaimedBytes, 0U);
  EXPECT_FALSE(fs::exists(quarantine() / id));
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

TEST_F(RestorePurgeTest, CommandsDecodeTheirRequestAndFailAsAWholeOnlyWithoutAQuarantine) {
  const auto id = add_item(home() / "a", "1");
  auto answer = host_.call("purge_items", Json{{"request", {{"ids", {id, id}}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["succeeded"], 1);
  EXPECT_EQ((*answer)["failed"], 1);
  EXPECT_EQ((*answer)["reclaimedBytes"], 1);
  EXPECT_EQ(json::render_compact((*answer)["items"][0]),
            "{\"target\":\"" + (home() / "a").string() +
                "\",\"success\":true,\"message\":\"已永久删除\"}");

  EXPECT_EQ(host_.call("restore_items", Json{{"request", {{"id", "x"}}}}).error(),
            "invalid argument `request` of command `restore_items`: missing field `ids`");

  write_text(dir_ / "file", "x");
  env_.set_app_folder(testing::AppFolder::local, dir_ / "file");
  for (const char* command : {"restore_items", "purge_items"}) {
    auto failed = host_.call(command, Json{{"request", {{"ids", Json::array()}}}});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("无法创建隔离区：")) << failed.error();
  }
}

}  // namespace
}  // namespace corvell
