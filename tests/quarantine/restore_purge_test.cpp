#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "host/quarantine_commands.h"
#include "platform/directory_handle.h"
#include "platform/path_text.h"
#include "restore_purge_fixture.h"

namespace corvell {
namespace {

using testing::read_text;
using testing::RestorePurgeTest;
using testing::write_text;
namespace fs = std::filesystem;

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
  delete_leftovers(quarantine());
  EXPECT_FALSE(fs::exists(leftover));
}

// The command answers before the emptied folders are deleted, deletes them right after, and a
// leftover that a crash or shutdown kept is finished off after the next restore or purge.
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

  // A leftover of a restore whose clean-up never ran goes after the next command's answer.
  EXPECT_EQ(restore({b}).succeeded, 1U);
  const auto leftover_b = quarantine() / (".restored-" + b);
  ASSERT_TRUE(fs::exists(leftover_b));
  auto next = host_.call("purge_items", Json{{"request", {{"ids", Json::array()}}}});
  ASSERT_TRUE(next) << next.error();
  for (int wait = 0; wait < 1000 && fs::exists(leftover_b); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(leftover_b));
  EXPECT_EQ(read_text(home() / "b.log"), "b");
}

TEST_F(RestorePurgeTest, RestoreNeverReplacesWhatIsAtTheOldPlace) {
  const auto occupied = home() / "a.log";
  const auto id = add_item(occupied, "quarantined");
  write_text(occupied, "new file");

  auto report = restore({id});
  EXPECT_EQ(report.failed, 1U);
  EXPECT_EQ(report.items, (std::vector<OperationOutcome>{
                              {occupied.string(), false, "原位置已存在同名项目，请先处理冲突"}}));
  EXPECT_EQ(read_text(occupied), "new file");
  EXPECT_EQ(listed(), 1U);
}

TEST_F(RestorePurgeTest, RestoreAsCopyPutsATakenItemBesideItsPlaceUnderAFreeName) {
  const auto occupied = home() / "a.log";
  const auto first = add_item(occupied, "first");
  const auto second = add_item(occupied, "second");
  const auto folder = add_item(home() / "cache", "");
  fs::remove(quarantine() / folder / "content");
  write_text(quarantine() / folder / "content" / "blob", "cached");
  write_text(occupied, "new file");
  fs::create_directories(home() / "cache");

  auto report = restore_items(host_.host(), IdsRequest{{first, second, folder}, true});
  ASSERT_TRUE(report) << report.error();
  // Names beyond ASCII are formed through the platform's text conversion.
  const auto copy = home() / platform::path_from_text("a (恢复的副本).log");
  const auto copy2 = home() / platform::path_from_text("a (恢复的副本 2).log");
  const auto folder_copy = home() / platform::path_from_text("cache (恢复的副本)");
  // Each outcome names the place it went (the old place's folder as the record gives it).
  const std::vector<fs::path> copies{copy, copy2, folder_copy};
  ASSERT_EQ(report->items.size(), 3U);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const auto& outcome = report->items[i];
    EXPECT_TRUE(outcome.success) << outcome.message;
    EXPECT_TRUE(outcome.message.starts_with("已恢复为副本："));
    EXPECT_TRUE(outcome.message.ends_with(platform::path_text(copies[i].filename())))
        << outcome.message;
  }
  EXPECT_EQ(report->items[0].target, occupied.string());
  EXPECT_EQ(read_text(occupied), "new file");
  EXPECT_EQ(read_text(copy), "first");
  EXPECT_EQ(read_text(copy2), "second");
  EXPECT_EQ(read_text(folder_copy / "blob"), "cached");
  EXPECT_EQ(listed(), 0U);
}

// Claims run ahead of the moves; the moves keep the request's order, so that of two items recorded
// at one place the first named gets it, and an item whose parent is another item finds it there
// only when that one was named first. A long request, so that claims run well ahead.
TEST_F(RestorePurgeTest, TheRequestsOrderDecidesWhoGetsASharedOrNestedPlace) {
  std::vector<std::string> ids;
  std::vector<std::string> winners;
  for (int k = 0; k < 40; ++k) {
    const auto place = home() / ("f" + std::to_string(k) + ".log");
    const auto first = add_item(place, "first");
    const auto second = add_item(place, "second");
    // Every other pair is named in the reverse order of its quarantine.
    ids.push_back(k % 2 == 0 ? first : second);
    ids.push_back(k % 2 == 0 ? second : first);
    winners.push_back(k % 2 == 0 ? "first" : "second");
  }
  const auto add_folder = [&](const fs::path& place) {
    const auto id = add_item(place, "");
    fs::remove(quarantine() / id / "content");
    write_text(quarantine() / id / "content" / "blob", "blob");
    return id;
  };
  // A folder, then an item inside it: both come back.
  ids.push_back(add_folder(home() / "outer"));
  ids.push_back(add_item(home() / "outer" / "inner.log", "inner"));
  // An item inside a folder, then the folder: the first recreates its parent, the second finds
  // its place taken.
  ids.push_back(add_item(home() / "other" / "inner.log", "inner"));
  ids.push_back(add_folder(home() / "other"));

  auto report = restore(ids);
  ASSERT_EQ(report.items.size(), ids.size());
  for (int k = 0; k < 40; ++k) {
    const auto place = home() / ("f" + std::to_string(k) + ".log");
    EXPECT_TRUE(report.items[2 * k].success) << k << report.items[2 * k].message;
    EXPECT_EQ(report.items[2 * k + 1],
              (OperationOutcome{place.string(), false, "原位置已存在同名项目，请先处理冲突"}));
    EXPECT_EQ(read_text(place), winners[k]);
  }
  EXPECT_TRUE(report.items[80].success) << report.items[80].message;
  EXPECT_TRUE(report.items[81].success) << report.items[81].message;
  EXPECT_EQ(read_text(home() / "outer" / "blob"), "blob");
  EXPECT_EQ(read_text(home() / "outer" / "inner.log"), "inner");
  EXPECT_TRUE(report.items[82].success) << report.items[82].message;
  EXPECT_FALSE(report.items[83].success);
  EXPECT_EQ(read_text(home() / "other" / "inner.log"), "inner");
  EXPECT_FALSE(fs::exists(home() / "other" / "blob"));
  EXPECT_EQ(listed(), 41U);
}

TEST_F(RestorePurgeTest, IdsAreAcceptedInEveryWrittenFormAndAnsweredInOrder) {
  const auto id = add_item(home() / "x.tmp", "1");
  std::string upper = id;
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  std::string plain = id;
  std::erase(plain, '-');

  const auto no_such_entry = testing::os_error_text(testing::OsCondition::no_such_entry);
  auto report = restore({"abc", "{" + upper + "}", "urn:uuid:" + id});
  ASSERT_EQ(report.items.size(), 3U);
  EXPECT_EQ(report.items[0], (OperationOutcome{"abc", false, "隔离项 ID 无效"}));
  EXPECT_TRUE(report.items[1].success);
  EXPECT_EQ(report.items[2],
            (OperationOutcome{"urn:uuid:" + id, false, "无法读取隔离记录：" + no_such_entry}));
  EXPECT_EQ(purge({plain}).items[0],
            (OperationOutcome{plain, false, "永久删除失败：" + no_such_entry}));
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

// While another window's restore or purge holds an item, this one leaves it alone and says so.
TEST_F(RestorePurgeTest, AnItemHeldByAnotherOperationIsLeftToIt) {
  const auto purging = add_item(home() / "a.log", "a");
  const auto restoring = add_item(home() / "b.log", "b");
  auto root = platform::DirectoryHandle::open(quarantine());
  ASSERT_TRUE(root);
  {
    // The other window's operation: its hold on the quarantine and its two claims.
    auto running = platform::FileLock::shared(*root, ".lock");
    ASSERT_TRUE(running);
    ASSERT_TRUE(root->rename_child(purging, *root, ".purge-" + purging));
    ASSERT_TRUE(root->rename_child(restoring, *root, ".restoring-" + restoring));
    for (const auto& id : {purging, restoring}) {
      const std::vector<OperationOutcome> held{{id, false, "该项目正由另一个窗口处理"}};
      EXPECT_EQ(restore({id}).items, held);
      EXPECT_EQ(purge({id}).items, held);
    }
    EXPECT_EQ(read_text(quarantine() / (".purge-" + purging) / "content"), "a");
    EXPECT_FALSE(fs::exists(home() / "b.log"));
  }
  // Once no operation runs, what the other window left is finished: the restore cut short gives
  // its item back, the purge cut short is deleted after the next answer.
  EXPECT_EQ(listed(), 1U);
  EXPECT_EQ(restore({restoring}).succeeded, 1U);
  EXPECT_EQ(read_text(home() / "b.log"), "b");
  delete_leftovers(quarantine());
  EXPECT_FALSE(fs::exists(quarantine() / (".purge-" + purging)));
  EXPECT_FALSE(fs::exists(quarantine() / (".deleting-" + purging)));
  EXPECT_FALSE(fs::exists(home() / "a.log"));
}

// A path holding a NUL would reach the system cut at the NUL: such a record is corrupt.
TEST_F(RestorePurgeTest, ARecordWhosePathHoldsANulIsCorrupt) {
  const auto id = add_item(home() / "x", "payload");
  const auto record = quarantine() / id / "manifest.json";
  auto text = read_text(record);
  const auto quoted = Json((home() / "x").string()).dump();
  auto planted = Json(home().string()).dump();  // the home folder, then a NUL and "x"
  planted.insert(planted.size() - 1, "\\u0000x");
  text.replace(text.find(quoted), quoted.size(), planted);
  write_text(record, text);
  EXPECT_EQ(restore({id}).items,
            (std::vector<OperationOutcome>{
                {id, false, "隔离记录已损坏：a string holding a NUL character"}}));
  EXPECT_EQ(read_text(quarantine() / id / "content"), "payload");
  EXPECT_FALSE(fs::exists(home() / "x"));
}

TEST_F(RestorePurgeTest, CommandsDecodeTheirRequestAndFailAsAWholeOnlyWithoutAQuarantine) {
  const auto id = add_item(home() / "a", "1");
  auto answer = host_.call("purge_items", Json{{"request", {{"ids", {id, id}}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["succeeded"], 1);
  EXPECT_EQ((*answer)["failed"], 1);
  EXPECT_EQ((*answer)["reclaimedBytes"], 1);
  EXPECT_EQ(json::render_compact((*answer)["items"][0]),
            "{\"target\":" + Json((home() / "a").string()).dump() +
                ",\"success\":true,\"message\":\"已永久删除\"}");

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
