// The two scan commands as the page calls them.

#include <gtest/gtest.h>

#include <filesystem>

#include "host/command_surface.h"
#include "host/settings_commands.h"
#include "settings/settings_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace corvell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::TestHost;
using testing::write_text;
namespace fs = std::filesystem;

// Runs the commands through a TestHost whose settings, data folder and home all lie in one
// temporary folder. host_ is constructed before SetUp sets the variables, so the tests rely on the
// folders being looked up when a command is called.
class ScanCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set_app_folder(testing::AppFolder::roaming, dir_ / "config")
        .set_app_folder(testing::AppFolder::local, dir_ / "data")
        .set("USERPROFILE", (dir_ / "user").string())
        .set("TEMP", (dir_ / "no-temp").string());  // not the machine's own temporary folder
  }
  // Has to match the place the host reads: the application's folder below the roaming folder set
  // in SetUp.
  fs::path settings_file() const {
    return dir_ / "config" / "com.corvell.desktop" / "settings.json";
  }

  TempDir dir_;
  // The path with links resolved, for comparison with paths in a scan report, which could differ
  // if the temporary folder is reached through a link. It is initialised from dir_, so dir_ must
  // stay declared before it.
  fs::path base_ = fs::canonical(dir_.path());
  ScopedEnv env_;
  TestHost host_;
};

TEST_F(ScanCommandsTest, GetScanLocationsListsTheSavedCustomPaths) {
  fs::create_directories(dir_ / "user" / "Downloads");
  fs::create_directories(dir_ / "mine");
  Json settings = {{"llmBaseUrl", "https://example.invalid/v1"},
                   {"llmModel", "m"},
                   {"customPaths", {(dir_ / "mine").string()}},
                   {"retentionDays", 30}};
  write_text(settings_file(), settings.dump());

  // An argument the command does not know is ignored, not refused.
  const auto answer = host_.call("get_scan_locations", Json{{"ignored", 1}});
  ASSERT_TRUE(answer) << answer.error();
  // Downloads from the home, then the saved path. No temporary folder is listed because SetUp
  // names one that is never made.
  ASSERT_EQ(answer->size(), 2U);
  EXPECT_EQ((*answer)[0]["label"], "下载目录");
  EXPECT_EQ((*answer)[1]["path"], (dir_ / "mine").string());
  EXPECT_EQ((*answer)[1]["kind"], "custom");

  // A settings file that cannot be read never blocks the scan: the catalog comes without the
  // custom paths.
  write_text(settings_file(), "{ not json");
  // Makes sure the loader really refuses this file; otherwise the shorter list below would prove
  // nothing.
  ASSERT_FALSE(load_settings(host_.host()));
  const auto without = host_.call("get_scan_locations");
  ASSERT_TRUE(without) << without.error();
  ASSERT_EQ(without->size(), 1U);
  EXPECT_EQ((*without)[0]["label"], "下载目录");
}

TEST_F(ScanCommandsTest, GetScanCatalogSaysWhyTheCustomPathsAreMissing) {
  fs::create_directories(dir_ / "user" / "Downloads");
  fs::create_directories(dir_ / "mine");
  write_text(settings_file(), Json{{"llmBaseUrl", "https://example.invalid/v1"},
                                   {"llmModel", "m"},
                                   {"customPaths", {(dir_ / "mine").string()}},
                                   {"retentionDays", 30}}
                                  .dump());
  const auto whole = host_.call("get_scan_catalog");
  ASSERT_TRUE(whole) << whole.error();
  // With readable settings the warnings are an empty array, not a missing field, and the locations
  // equal those of the other command.
  EXPECT_EQ(*whole,
            Json({{"locations", *host_.call("get_scan_locations")}, {"warnings", Json::array()}}));
  EXPECT_EQ((*whole)["locations"].size(), 2U);

  // Unreadable: the catalog without the custom paths, and a Chinese warning ending in what the
  // JSON reader said.
  write_text(settings_file(), "{ not json");
  const auto broken = host_.call("get_scan_catalog");
  ASSERT_TRUE(broken) << broken.error();
  EXPECT_EQ((*broken)["locations"], *host_.call("get_scan_locations"));
  EXPECT_EQ((*broken)["locations"].size(), 1U);
  ASSERT_EQ((*broken)["warnings"].size(), 1U);
  const std::string warning = (*broken)["warnings"][0];
  // The reason is the loader's own error text behind a fixed opening, so both parts reach the
  // user.
  EXPECT_EQ(warning, "未列出自定义扫描位置：" + load_settings(host_.host()).error());
  EXPECT_TRUE(warning.starts_with("未列出自定义扫描位置：设置文件格式无效：")) << warning;
  // The position comes from the JSON reader. The column is left open, so only the line is pinned.
  EXPECT_NE(warning.find(" at line 1 column "), std::string::npos) << warning;
}

TEST_F(ScanCommandsTest, ScanArtifactsAnswersWithTheReportAndSendsProgress) {
  write_text(base_ / "user" / "web" / "package.json", "{}");
  // Five bytes, the total expected below: the package.json beside node_modules marks the project
  // but is not counted.
  write_text(base_ / "user" / "web" / "node_modules" / "x.js", "12345");

  const auto answer =
      host_.call("scan_artifacts",
                 Json{{"request", {{"paths", {(base_ / "user").string()}}, {"extra", true}}}});
  ASSERT_TRUE(answer) << answer.error();
  // The answer as the page receives it: rendered as the bridges render it.
  const auto report = json::parse_strict(json::render_compact(*answer));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["artifacts"][0]["path"], (base_ / "user" / "web" / "node_modules").string());
  EXPECT_EQ((*report)["totalSizeBytes"], 5);
  EXPECT_EQ((*report)["rootsScanned"], 1);
  // Nothing in the test makes this folder; the scan itself has to create it.
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "com.corvell.desktop" / "quarantine"));
  const auto events = host_.events().events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().first, "scan-progress");
  // The last event has to carry the finished stage, so a page that follows the events can tell
  // that the scan is over.
  EXPECT_EQ(events.back().second["stage"], "扫描完成");

  // "path" in place of "paths": a missing required field fails the call, whereas the unknown
  // "extra" above did not.
  const auto undecodable = host_.call("scan_artifacts", Json{{"request", {{"path", "x"}}}});
  ASSERT_FALSE(undecodable);
  EXPECT_EQ(undecodable.error(), argument_error_text("scan_artifacts", "missing field `paths`"));
}

TEST_F(ScanCommandsTest, ScanArtifactsFailsBeforeAnyEventWithoutAQuarantineFolder) {
  write_text(dir_ / "blocker", "a file where the data folder should be");
  // Replaces the folder chosen in SetUp. The data folder's path now names a plain file, and no
  // folder can be created below a file.
  env_.set_app_folder(testing::AppFolder::local, dir_ / "blocker");
  const auto answer =
      host_.call("scan_artifacts", Json{{"request", {{"paths", {dir_.path().string()}}}}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("无法创建隔离区：")) << answer.error();
  // The quarantine folder is prepared before the first progress event, so a failure there leaves
  // the page with the error alone and no scan that seems to have started.
  EXPECT_TRUE(host_.events().events().empty());
}

}  // namespace
}  // namespace corvell
