// reset_settings as the page calls it: a settings file that cannot be read is kept beside
// itself under a new name, never deleted, and the defaults are in force afterwards.

#include <gtest/gtest.h>

#include <filesystem>

#include "host/command_surface.h"
#include "settings/settings_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace corvell {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestHost;
using testing::write_text;
namespace fs = std::filesystem;

class SettingsResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set_app_folder(testing::AppFolder::roaming, dir_ / "config")
        .set_app_folder(testing::AppFolder::local, dir_ / "data");
  }
  fs::path folder() const { return dir_ / "config" / "com.corvell.desktop"; }

  TempDir dir_;
  ScopedEnv env_;
  TestHost host_;
};

TEST_F(SettingsResetTest, KeepsTheBrokenFileBesideItUnderANewNameAndAnswersTheDefaults) {
  write_text(folder() / "settings.json", "{ not json");
  ASSERT_FALSE(host_.call("get_settings"));

  std::vector<std::string> kept;
  for (int round = 0; round < 2; ++round) {
    // The second broken file, within the same second, gets a name of its own.
    write_text(folder() / "settings.json", "{ broken " + std::to_string(round));
    const auto answer = host_.call("reset_settings");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["retentionDays"], 30);
    EXPECT_EQ((*answer)["customPaths"], Json::array());
    kept.push_back((*answer)["keptFile"]);
    EXPECT_EQ(fs::path(kept.back()).parent_path(), folder());
    EXPECT_TRUE(fs::path(kept.back()).filename().string().starts_with("settings.json.broken-"));
    EXPECT_EQ(read_text(kept.back()), "{ broken " + std::to_string(round));
    EXPECT_FALSE(fs::exists(folder() / "settings.json"));
  }
  EXPECT_NE(kept[0], kept[1]);
  EXPECT_TRUE(host_.call("get_settings"));

  // Without a file there is nothing to keep.
  const auto again = host_.call("reset_settings");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["keptFile"], "");
}

}  // namespace
}  // namespace corvell
