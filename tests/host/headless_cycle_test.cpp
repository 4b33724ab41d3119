// One clean-up end to end through the headless runner: scan a fixture home, move the findings
// into the quarantine, list, restore, move again and purge, checking answers and the tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "common/json.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/fixtures.h"

namespace corvell {
namespace {

using testing::aged_file;
using testing::days;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Each call starts a new runner process, so whatever a later step sees, such as the quarantine
// list, was read back from disk and not remembered in memory.
class HeadlessCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set_app_folder(testing::AppFolder::local, dir_ / "data")
        .set_app_folder(testing::AppFolder::roaming, dir_ / "config");
    // Resolves symbolic links in the temporary path, so the paths the test builds equal those the
    // runner reports. The folder "home" does not exist yet, so it is appended afterwards.
    home_ = fs::canonical(dir_.path()) / "home";
    write_text(home_ / "Documents" / "proj" / "package.json", "{}");
    write_text(home_ / "Documents" / "proj" / "node_modules" / "left-pad" / "index.js", "pad();");
    write_text(home_ / "Documents" / "proj" / ".git" / "HEAD", "ref: refs/heads/main\n");
    write_text(home_ / "Documents" / "notes.txt", "keep me");
    // The two logs differ in age alone, 8 days against 1, and just the older one is expected among
    // the findings.
    aged_file(temp() / "old.log", "stale log", days(8));
    aged_file(temp() / "fresh.log", "fresh log", days(1));
    write_text(home_ / "AppData" / "Local" / "npm-cache" / "_cacache" / "blob", "cached");
  }

  fs::path temp() const { return home_ / "AppData" / "Local" / "Temp"; }

  // Sends one request line and returns its result. The exit status must be 0 and each output line
  // must be valid JSON; lines without an id are passed over. If no answer came, the value stays
  // null and the check of ok fails.
  Json call(const std::string& command, const Json& request = nullptr) {
    Json line{{"id", command}, {"command", command}};
    if (!request.is_null()) line["args"] = Json{{"request", request}};
    const auto child =
        testing::run_child(CORVELL_HEADLESS_PATH, {}, json::render_compact(line) + "\n",
                           {{"USERPROFILE", home_.string()},
                            {"LOCALAPPDATA", (home_ / "AppData" / "Local").string()},
                            {"APPDATA", (home_ / "AppData" / "Roaming").string()},
                            {"TEMP", temp().string()}});
    EXPECT_EQ(child.exit_code, 0) << child.err;
    Json answer;
    for (const auto& text : testing::lines_of(child.out)) {
      auto message = json::parse_strict(text);
      EXPECT_TRUE(message) << text;
      if (message && message->contains("id")) answer = *message;
    }
    EXPECT_EQ(answer["ok"], true) << child.out;
    return answer["result"];
  }

  // Keyed by target, so two entries for one target would collapse into one. A size of 3 therefore
  // means three different targets.
  std::map<std::string, bool> outcomes(const Json& report) {
    std::map<std::string, bool> by_target;
    for (const auto& item : report["items"]) by_target[item["target"]] = item["success"];
    return by_target;
  }

  TempDir dir_;
  testing::ScopedEnv env_;  // the child's application folders
  fs::path home_;
};

TEST_F(HeadlessCycleTest, ScanQuarantineRestoreQuarantinePurge) {
  const auto dependencies = home_ / "Documents" / "proj" / "node_modules";
  const auto cache = home_ / "AppData" / "Local" / "npm-cache";
  const auto old_log = temp() / "old.log";

  const auto report =
      call("scan_artifacts",
           Json{{"paths", {(home_ / "Documents").string(), temp().string(), cache.string()}}});
  // The set makes the comparison independent of the order of the findings, while the vector keeps
  // the paths to send in later requests.
  std::set<std::string> found;
  std::vector<std::string> paths;
  for (const auto& artifact : report["artifacts"]) {
    found.insert(artifact["path"].get<std::string>());
    paths.push_back(artifact["path"]);
  }
  EXPECT_EQ(found,
            (std::set<std::string>{dependencies.string(), cache.string(), old_log.string()}));
  EXPECT_EQ(report["rootsScanned"], 3);

  const auto moved = call("quarantine_items", Json{{"paths", paths}});
  EXPECT_EQ(moved["succeeded"], 3);
  // The move reports as reclaimed the same number of bytes that the scan promised.
  EXPECT_EQ(moved["reclaimedBytes"], report["totalSizeBytes"]);
  for (const auto& item : moved["items"]) EXPECT_EQ(item["message"], "已移入隔离区，可随时恢复");
  EXPECT_FALSE(fs::exists(dependencies));
  EXPECT_FALSE(fs::exists(old_log));
  EXPECT_EQ(read_text(home_ / "Documents" / "notes.txt"), "keep me");
  EXPECT_TRUE(fs::exists(home_ / "Documents" / "proj" / ".git" / "HEAD"));

  const auto listed = call("list_quarantine");
  // Ends the test if the count is wrong, since the ids gathered below drive the restore.
  ASSERT_EQ(listed.size(), 3U);
  std::vector<std::string> ids;
  std::map<std::string, std::string> categories;
  for (const auto& entry : listed) {
    ids.push_back(entry["id"]);
    categories[entry["originalPath"]] = entry["category"];
  }
  // Categories are looked up by original path, because that is what ties an entry to the finding
  // it came from.
  EXPECT_EQ(categories, (std::map<std::string, std::string>{{dependencies.string(), "dependencies"},
                                                            {cache.string(), "tool-cache"},
                                                            {old_log.string(), "temporary"}}));
  EXPECT_EQ(call("get_system_snapshot")["quarantineBytes"], report["totalSizeBytes"]);

  const auto restored = call("restore_items", Json{{"ids", ids}});
  EXPECT_EQ(restored["succeeded"], 3);
  // Restoring brings the data back, so it frees nothing and reports 0 bytes.
  EXPECT_EQ(restored["reclaimedBytes"], 0);
  for (const auto& item : restored["items"]) EXPECT_EQ(item["message"], "已恢复到原位置");
  EXPECT_EQ(read_text(dependencies / "left-pad" / "index.js"), "pad();");
  EXPECT_EQ(read_text(old_log), "stale log");
  EXPECT_TRUE(call("list_quarantine").empty());

  // Sending the same paths again shows that the restored items stand where they were and are
  // accepted a second time.
  const auto again = call("quarantine_items", Json{{"paths", paths}});
  EXPECT_EQ(again["succeeded"], 3);
  std::vector<std::string> again_ids;
  // The ids are read afresh because those gathered earlier belong to entries that the restore took
  // off the list.
  for (const auto& entry : call("list_quarantine")) again_ids.push_back(entry["id"]);

  const auto purged = call("purge_items", Json{{"ids", again_ids}});
  EXPECT_EQ(purged["succeeded"], 3);
  // The purge reports the full size once more, although the move had already counted it.
  EXPECT_EQ(purged["reclaimedBytes"], report["totalSizeBytes"]);
  for (const auto& item : purged["items"]) EXPECT_EQ(item["message"], "已永久删除");
  EXPECT_EQ(outcomes(purged).size(), 3U);
  EXPECT_TRUE(call("list_quarantine").empty());
  // Purging deletes the quarantined copies and puts nothing back, so the original places stay
  // empty.
  EXPECT_FALSE(fs::exists(dependencies));
  EXPECT_FALSE(fs::exists(cache));
  // The fresh log was never among the requested paths and has to survive the whole cycle
  // unchanged.
  EXPECT_EQ(read_text(temp() / "fresh.log"), "fresh log");
  // Nothing is left but the quarantine's lock file.
  for (const auto& entry :
       fs::directory_iterator(dir_ / "data" / "com.corvell.desktop" / "quarantine")) {
    EXPECT_EQ(entry.path().filename(), ".lock");
  }
}

}  // namespace
}  // namespace corvell
