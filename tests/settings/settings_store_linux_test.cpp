#include <gtest/gtest.h>

#include <filesystem>

#include "host/runtime.h"
#include "settings/settings_store.h"
#include "support/fake_secret_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
namespace fs = std::filesystem;

// What only Linux can be made to do: lose the configuration folder (Windows always has its
// known folder) and hold a link where the settings file should be (Wine makes no links).
class SettingsFileLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set_app_folder(testing::AppFolder::roaming, config_.path()); }

  static SaveSettingsRequest request(std::string base_url) {
    SaveSettingsRequest request;
    request.llmBaseUrl = std::move(base_url);
    request.llmModel = "gpt-test";
    request.retentionDays = 30;
    return request;
  }

  TempDir config_;
  ScopedEnv env_;
  Runtime runtime_{1, 1};
  HostHandle host_{runtime_, nullptr, std::make_shared<testing::FakeSecretStore>()};
};

TEST_F(SettingsFileLinuxTest, ReportsAConfigurationFolderThatCannotBeFound) {
  env_.unset("XDG_CONFIG_HOME").unset("HOME");
  auto unknown = load_settings(host_);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "无法定位配置目录：unknown path");
}

TEST_F(SettingsFileLinuxTest, ReportsAFileThatCannotBeWrittenThroughADanglingLink) {
  const auto file = config_ / "com.corvell.desktop" / "settings.json";
  ASSERT_TRUE(save_settings(host_, request("https://one")));
  fs::remove(file);
  fs::create_symlink(config_ / "missing" / "settings.json", file);
  auto saved = save_settings(host_, request("https://three"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "无法更新设置：No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corvell
