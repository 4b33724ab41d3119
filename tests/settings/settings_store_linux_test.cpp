#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/runtime.h"
#include "host/settings_commands.h"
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

// A settings file that is no regular file, or one far larger than any settings, is refused at
// once without reading it; a link to a regular file (a dotfile kept in a repository) is read.
TEST_F(SettingsFileLinuxTest, ReadsOnlyRegularFilesOfBoundedSize) {
  const auto folder = config_ / "com.corvell.desktop";
  const auto file = folder / "settings.json";
  fs::create_directories(folder);
  const std::string not_regular = "not a regular file (a folder, pipe, socket or device)";
  struct Case {
    const char* what;
    void (*plant)(const fs::path& file, const fs::path& folder);
    std::string error;  // empty: read as settings
  };
  const Case cases[] = {
      {"a pipe", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0666); },
       "无法读取设置：" + not_regular},
      {"a link to /dev/zero",
       [](const fs::path& f, const fs::path&) { fs::create_symlink("/dev/zero", f); },
       "无法读取设置：" + not_regular},
      {"a sparse file of 3 GiB",
       [](const fs::path& f, const fs::path&) {
         testing::write_text(f, "");
         fs::resize_file(f, 3ULL << 30);
       },
       "无法读取设置：larger than 4194304 bytes"},
      {"a link to a regular file",
       [](const fs::path& f, const fs::path& d) {
         testing::write_text(d / "dotfiles" / "corvell.json",
                             R"({"llmBaseUrl": "http://h", "llmModel": "m", )"
                             R"("customPaths": [], "retentionDays": 7})");
         fs::create_symlink(d / "dotfiles" / "corvell.json", f);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    c.plant(file, folder);
    auto settings = load_settings(host_);
    if (c.error.empty()) {
      ASSERT_TRUE(settings) << settings.error();
      EXPECT_EQ(settings->llmModel, "m");
    } else {
      ASSERT_FALSE(settings);
      EXPECT_EQ(settings.error(), c.error);
    }
  }
  // Saving over a pipe fails at once instead of waiting for a reader.
  fs::remove(file);
  ::mkfifo(file.c_str(), 0666);
  auto saved = save_settings(host_, request("https://api.example.com"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "无法备份旧设置：" + not_regular);
}

}  // namespace
}  // namespace corvell
