// Killing the back end at any moment of a quarantine, restore or purge loses and hides nothing:
// every original is at its old place or listed, exactly once, with its complete content; no
// item folder holds a payload without being listed; a purge never leaves a listed item half
// deleted; and whatever is listed can then be restored or purged, which also finishes off what
// the killed run left.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "host/quarantine_commands.h"
#include "platform/file_system.h"
#include "quarantine/purge_items.h"
#include "quarantine/quarantine_items.h"
#include "quarantine/restore_items.h"
#include "quarantine_fixture.h"
#include "support/child_process.h"
#ifndef _WIN32
#include <unistd.h>

#include <memory>

#include "support/scoped_mount.h"
#endif
#include "system/fixtures.h"

namespace corvell {
namespace {

using testing::aged_file;
using testing::days;
using testing::read_text;
using testing::StartedChild;
using testing::write_text;
namespace fs = std::filesystem;

#ifdef _WIN32
// Under Wine every round starts a Wine process and moves each finding through the wineserver,
// some hundred times slower than on Linux: fewer findings and kills keep the Windows stage short.
constexpr int kFindings = 20;
constexpr int kKillsPerOperation = 4;
constexpr int kRaceRounds = 1;
constexpr int kDeepLevels = 30;
#else
constexpr int kFindings = 120;
constexpr int kKillsPerOperation = 50;
constexpr int kRaceRounds = 5;
constexpr int kDeepLevels = 300;
#endif

// The seed of the kill moments: CORVELL_KILL_SEED when set (to replay a failed run), else a fresh
// one. Printed, and named in every failure, so that any run can be replayed.
std::uint64_t kill_seed(const char* name) {
  std::uint64_t seed = 0;
  if (const char* given = std::getenv("CORVELL_KILL_SEED"); given != nullptr && *given != 0) {
    seed = std::strtoull(given, nullptr, 10);
  } else {
    std::random_device device;
    seed = (std::uint64_t{device()} << 32) | device();
  }
  std::cout << name << ": kill moments from CORVELL_KILL_SEED=" << seed << std::endl;
  return seed;
}

// The first folder finding holds a chain of folders this deep, so that kills also meet the
// removal of a deep item.
fs::path deep_leaf(const fs::path& folder) {
  auto leaf = folder / "deep";
  for (int level = 0; level < kDeepLevels; ++level) leaf /= "d";
  return leaf / "leaf.bin";
}

struct Original {
  fs::path path;
  bool directory = false;
  std::string marker;  // unique bytes: the file itself, or a directory's marker.txt
};

enum class Operation { quarantine, restore, purge };

class CrashConsistencyTest : public testing::QuarantineFixture {
 protected:
  void SetUp() override {
    QuarantineFixture::SetUp();
    env_.set("TEMP", temp().string());
  }

  // Where the findings lie, and the quarantine folder that takes them (the home volume's here).
  virtual fs::path temp() const { return dir_ / "round" / "temp"; }
  virtual fs::path store() const { return quarantine(); }

  // A fresh set of findings the temporary rule recognises: old files and folders.
  void build_findings() {
    std::error_code ignored;
    fs::remove_all(temp().parent_path(), ignored);
    // The application's folder, not the local application folder itself: that one is the
    // system's and always there.
    fs::remove_all(quarantine().parent_path(), ignored);
    fs::remove_all(store(), ignored);
    originals_.clear();
    ++round_;
    for (int i = 0; i < kFindings; ++i) {
      const auto marker = "round " + std::to_string(round_) + " finding " + std::to_string(i);
      if (i % 5 == 0) {
        const auto folder = temp() / ("folder-" + std::to_string(i));
        write_text(folder / "marker.txt", marker);
        write_text(folder / "nested" / "data.bin", std::string(100, 'd'));
        if (i == 0) write_text(deep_leaf(folder), "leaf");
        originals_.push_back({folder, true, marker});
      } else {
        const auto file = temp() / ("file-" + std::to_string(i) + ".log");
        aged_file(file, marker, days(8));
        originals_.push_back({file, false, marker});
      }
    }
  }

  std::vector<std::string> original_paths() const {
    std::vector<std::string> paths;
    for (const auto& original : originals_) paths.push_back(original.path.string());
    return paths;
  }

  std::vector<std::string> listed_ids() {
    auto listed = list_quarantine(host_.host());
    EXPECT_TRUE(listed) << listed.error();
    std::vector<std::string> ids;
    for (const auto& entry : listed.value_or(std::vector<QuarantineEntry>{})) {
      EXPECT_TRUE(platform::link_metadata(store() / entry.id / "content"))
          << "listed item without its payload: " << entry.id;
      ids.push_back(entry.id);
    }
    return ids;
  }

  // The marker of a payload, whose folder must be complete.
  static std::string marker_of(const fs::path& payload) {
    if (fs::is_directory(fs::symlink_status(payload))) {
      EXPECT_EQ(read_text(payload / "nested" / "data.bin"), std::string(100, 'd')) << payload;
      if (fs::exists(payload / "deep")) {
        EXPECT_EQ(read_text(deep_leaf(payload)), "leaf") << payload;
      }
      return read_text(payload / "marker.txt");
    }
    return read_text(payload);
  }

  // How many times each original's bytes are found, at the old place or in listed items (after
  // a listing, which finishes what a killed run left); counts the item folders that hold a
  // payload without being listed. Names beginning with "." are the quarantine's own (folders a
  // purge or a restore took out of the list on their way out), never items.
  std::map<std::string, int> locate_bytes(int& unlisted_payloads) {
    std::map<std::string, int> found;
    for (const auto& original : originals_) {
      if (fs::exists(fs::symlink_status(original.path))) ++found[marker_of(original.path)];
    }
    const auto ids = listed_ids();
    const std::set<std::string> listed(ids.begin(), ids.end());
    unlisted_payloads = 0;
    if (fs::exists(store())) {
      for (const auto& item : fs::directory_iterator(store())) {
        const auto name = item.path().filename().string();
        const auto content = item.path() / "content";
        if (name.starts_with(".restored-")) {
          // A restore takes a folder out of the list only once its payload is back.
          EXPECT_FALSE(fs::exists(fs::symlink_status(content))) << name;
          if (fs::exists(fs::symlink_status(content))) ++unlisted_payloads;
        }
        if (name.starts_with(".")) continue;
        if (!listed.contains(name)) {
          if (fs::exists(fs::symlink_status(content))) ++unlisted_payloads;
          ADD_FAILURE() << "unlisted item folder left: " << name;
          continue;
        }
        ++found[marker_of(content)];
      }
    }
    return found;
  }

  void expect_every_original_exactly_once(int& unlisted_payloads) {
    const auto found = locate_bytes(unlisted_payloads);
    for (const auto& original : originals_) {
      const auto it = found.find(original.marker);
      EXPECT_EQ(it == found.end() ? 0 : it->second, 1) << original.path;
    }
  }

  // Only the lock file stays in the quarantine folder once everything is restored or purged (a
  // second volume's folder is made by the first move that reaches it).
  void expect_quarantine_empty() {
    if (!fs::exists(store())) return;
    for (const auto& entry : fs::directory_iterator(store())) {
      EXPECT_EQ(entry.path().filename(), ".lock");
    }
  }

  // Starts the runner with one request and kills it after `delay`; returns whether the runner
  // had already finished by then. The runner finds the quarantine where the fixture points the
  // local application folder.
  bool run_and_kill(const Json& request, std::chrono::microseconds delay) {
    write_text(dir_ / "request.jsonl", json::render_compact(request) + "\n");
    StartedChild child(CORVELL_HEADLESS_PATH, {}, (dir_ / "request.jsonl").string(),
                       (dir_ / "answer.jsonl").string(),
                       {{"TEMP", temp().string()}, {"HOME", dir_.path().string()}});
    std::this_thread::sleep_for(delay);
    const bool finished = !read_text(dir_ / "answer.jsonl").empty();
    child.kill_now();
    return finished;
  }

  Json request_for(Operation operation) {
    if (operation == Operation::quarantine) {
      return Json{{"id", 1},
                  {"command", "quarantine_items"},
                  {"args", {{"request", {{"paths", original_paths()}}}}}};
    }
    const auto ids = listed_ids();
    EXPECT_EQ(ids.size(), originals_.size());
    return Json{{"id", 1},
                {"command", operation == Operation::restore ? "restore_items" : "purge_items"},
                {"args", {{"request", {{"ids", ids}}}}}};
  }

  void prepare(Operation operation) {
    build_findings();
    if (operation != Operation::quarantine) {
      auto moved = quarantine_items(host_.host(), QuarantineRequest{original_paths()});
      ASSERT_TRUE(moved);
      ASSERT_EQ(moved->succeeded, originals_.size());
    }
  }

  // How long one whole operation takes in the runner, start-up included.
  std::chrono::microseconds measure(Operation operation) {
    prepare(operation);
    const auto request = request_for(operation);
    write_text(dir_ / "request.jsonl", json::render_compact(request) + "\n");
    const auto start = std::chrono::steady_clock::now();
    StartedChild child(CORVELL_HEADLESS_PATH, {}, (dir_ / "request.jsonl").string(),
                       (dir_ / "answer.jsonl").string(), {{"TEMP", temp().string()}});
    EXPECT_EQ(child.wait(), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  void check_kills(Operation operation, const char* name) {
    const auto whole = measure(operation);
    const auto seed = kill_seed(name);
    SCOPED_TRACE("replay with CORVELL_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count());
    int finished = 0;
    int total_unlisted = 0;
    for (int kill = 0; kill < kKillsPerOperation; ++kill) {
      prepare(operation);
      const auto request = request_for(operation);
      if (run_and_kill(request, std::chrono::microseconds(moment(random)))) ++finished;

      int unlisted = 0;
      if (operation == Operation::purge) {
        for (const auto& original : originals_) {
          EXPECT_FALSE(fs::exists(fs::symlink_status(original.path))) << original.path;
        }
        locate_bytes(unlisted);
      } else {
        expect_every_original_exactly_once(unlisted);
      }
      total_unlisted += unlisted;
      EXPECT_EQ(unlisted, 0);

      // Whatever is listed can be finished off.
      const auto ids = listed_ids();
      if (operation == Operation::purge) {
        auto purged = purge_items(host_.host(), IdsRequest{ids});
        ASSERT_TRUE(purged);
        EXPECT_EQ(purged->succeeded, ids.size());
        EXPECT_TRUE(listed_ids().empty());
        delete_leftovers(store());  // as the command does after its answer
        expect_quarantine_empty();
      } else {
        auto restored = restore_items(host_.host(), IdsRequest{ids});
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->succeeded, ids.size());
        int after = 0;
        expect_every_original_exactly_once(after);
        delete_leftovers(store());  // as the command does after its answer
        expect_quarantine_empty();
      }
      if (HasFailure()) return;
    }
    std::cout << name << ": " << kKillsPerOperation << " kills within " << whole.count() << " us, "
              << finished << " after the answer, " << total_unlisted
              << " unlisted payloads left in all\n";
  }

  // Two runners (two windows) restore and purge the same items at the same time, the purge in the
  // opposite order so that they meet in the middle. Each item is claimed by exactly one of them:
  // it is back at its old place, whole, or deleted, never both and never half; the other runner
  // says why it left the item alone.
  void race_restore_and_purge() {
    prepare(Operation::restore);
    const auto ids = listed_ids();
    auto reversed = ids;
    std::reverse(reversed.begin(), reversed.end());
    write_text(
        dir_ / "restore.jsonl",
        json::render_compact(Json{
            {"id", 1}, {"command", "restore_items"}, {"args", {{"request", {{"ids", ids}}}}}}) +
            "\n");
    write_text(
        dir_ / "purge.jsonl",
        json::render_compact(Json{
            {"id", 2}, {"command", "purge_items"}, {"args", {{"request", {{"ids", reversed}}}}}}) +
            "\n");
    {
      StartedChild restorer(CORVELL_HEADLESS_PATH, {}, (dir_ / "restore.jsonl").string(),
                            (dir_ / "restored.jsonl").string(), {{"TEMP", temp().string()}});
      StartedChild purger(CORVELL_HEADLESS_PATH, {}, (dir_ / "purge.jsonl").string(),
                          (dir_ / "purged.jsonl").string(), {{"TEMP", temp().string()}});
      ASSERT_EQ(restorer.wait(), 0);
      ASSERT_EQ(purger.wait(), 0);
    }
    const auto restored = json::parse_strict(read_text(dir_ / "restored.jsonl"));
    const auto purged = json::parse_strict(read_text(dir_ / "purged.jsonl"));
    ASSERT_TRUE(restored && purged);
    const auto& restore_items = (*restored)["result"]["items"];
    const auto& purge_items = (*purged)["result"]["items"];
    ASSERT_EQ(restore_items.size(), ids.size());
    ASSERT_EQ(purge_items.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto& by_restore = restore_items[i];
      const auto& by_purge = purge_items[ids.size() - 1 - i];
      const bool restored_it = by_restore["success"].get<bool>();
      const bool purged_it = by_purge["success"].get<bool>();
      EXPECT_NE(restored_it, purged_it) << by_restore << by_purge;
      const auto& loser = restored_it ? by_purge : by_restore;
      const auto message = loser["message"].get<std::string>();
      // The loser came either while the winner held the item or after it was gone.
      EXPECT_TRUE(message == "该项目正由另一个窗口处理" ||
                  message.starts_with("无法读取隔离记录：") ||
                  message.starts_with("永久删除失败："))
          << message;
    }
    for (const auto& original : originals_) {
      if (fs::exists(fs::symlink_status(original.path))) {
        EXPECT_EQ(marker_of(original.path), original.marker);
      }
    }
    EXPECT_TRUE(listed_ids().empty());
    delete_leftovers(store());
    expect_quarantine_empty();
  }

  // Two runners racing restore and purge of the same items, both killed at one random moment:
  // every original is at its old place or listed, whole, at most once (or deleted by the purge);
  // no payload is left unlisted; whatever is listed can then be restored.
  void check_racing_kills() {
    const auto whole = measure(Operation::restore);
    const auto seed = kill_seed("racing restore and purge");
    SCOPED_TRACE("replay with CORVELL_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count());
    for (int kill = 0; kill < kKillsPerOperation / 2 && !HasFailure(); ++kill) {
      prepare(Operation::restore);
      const auto ids = listed_ids();
      auto reversed = ids;
      std::reverse(reversed.begin(), reversed.end());
      write_text(
          dir_ / "restore.jsonl",
          json::render_compact(Json{
              {"id", 1}, {"command", "restore_items"}, {"args", {{"request", {{"ids", ids}}}}}}) +
              "\n");
      write_text(dir_ / "purge.jsonl",
                 json::render_compact(Json{{"id", 2},
                                           {"command", "purge_items"},
                                           {"args", {{"request", {{"ids", reversed}}}}}}) +
                     "\n");
      {
        StartedChild restorer(CORVELL_HEADLESS_PATH, {}, (dir_ / "restore.jsonl").string(),
                              (dir_ / "restored.jsonl").string(), {{"TEMP", temp().string()}});
        StartedChild purger(CORVELL_HEADLESS_PATH, {}, (dir_ / "purge.jsonl").string(),
                            (dir_ / "purged.jsonl").string(), {{"TEMP", temp().string()}});
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        restorer.kill_now();
        purger.kill_now();
      }
      int unlisted = 0;
      const auto found = locate_bytes(unlisted);
      EXPECT_EQ(unlisted, 0);
      for (const auto& original : originals_) {
        const auto it = found.find(original.marker);
        EXPECT_LE(it == found.end() ? 0 : it->second, 1) << original.path;
      }
      const auto left = listed_ids();
      auto restored = restore_items(host_.host(), IdsRequest{left});
      ASSERT_TRUE(restored);
      EXPECT_EQ(restored->succeeded, left.size());
      delete_leftovers(store());
      expect_quarantine_empty();
    }
  }

  std::vector<Original> originals_;
  int round_ = 0;
};

TEST_F(CrashConsistencyTest, KillingAQuarantineLosesNothing) {
  check_kills(Operation::quarantine, "quarantine");
}

TEST_F(CrashConsistencyTest, KillingARestoreLosesNothing) {
  check_kills(Operation::restore, "restore");
}

TEST_F(CrashConsistencyTest, KillingAPurgeLeavesOnlyCompleteListedItems) {
  check_kills(Operation::purge, "purge");
}

TEST_F(CrashConsistencyTest, KillingTwoRacingWindowsLosesNothing) {
  check_racing_kills();
}

TEST_F(CrashConsistencyTest, RestoreAndPurgeInTwoWindowsNeverBothWin) {
  for (int round = 0; round < kRaceRounds && !HasFailure(); ++round) race_restore_and_purge();
}

#ifndef _WIN32
// The same on a second volume, whose own quarantine folder takes the findings there.
class SecondVolumeCrashTest : public CrashConsistencyTest {
 protected:
  void SetUp() override {
    CrashConsistencyTest::SetUp();
    volume_ = std::make_unique<testing::ScopedVolume>(dir_ / "store", dir_ / "disk");
    if (!volume_->made()) {
      GTEST_SKIP() << "mounting a second volume was refused (needs root and mount(2)): skipped";
    }
    env_.set("TEMP", temp().string());
  }
  void TearDown() override { volume_.reset(); }

  fs::path temp() const override { return dir_ / "disk" / "round" / "temp"; }
  fs::path store() const override {
    return dir_ / "disk" / (".corvell-quarantine-" + std::to_string(::geteuid()));
  }

  std::unique_ptr<testing::ScopedVolume> volume_;
};

TEST_F(SecondVolumeCrashTest, KillingAQuarantineLosesNothing) {
  check_kills(Operation::quarantine, "quarantine on a second volume");
}

TEST_F(SecondVolumeCrashTest, KillingARestoreLosesNothing) {
  check_kills(Operation::restore, "restore on a second volume");
}

TEST_F(SecondVolumeCrashTest, KillingAPurgeLeavesOnlyCompleteListedItems) {
  check_kills(Operation::purge, "purge on a second volume");
}
#endif

}  // namespace
}  // namespace corvell
