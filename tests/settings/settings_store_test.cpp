#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/runtime.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// A host whose roaming folder is a fresh temporary folder.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("XDG_CONFIG_HOME", config_.path().string()); }

  fs::path folder() const { return config_ / "com.corvell.desktop"; }
  fs::path file() const { return folder() / "settings.json"; }

  TempDir config_;
  ScopedEnv env_;
  Runtime runtime_{1, 1};
  HostHandle host_{runtime_, nullptr};
};

TEST_F(SettingsFileTest, WithoutAFileLoadsTheDefaultsAndCreatesOnlyTheFolder) {
  auto settings = load_settings(host_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->llmBaseUrl, "https://api.openai.com/v1");
  EXPECT_EQ(settings->llmModel, "gpt-4.1-mini");
  EXPECT_TRUE(settings->customPaths.empty());
  EXPECT_EQ(settings->retentionDays, 30U);
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsFileTest, LoadsAFileAsWrittenWithoutValidatingIt) {
  fs::create_directories(folder());
  write_text(file(),
             "{\"retentionDays\": 0, \"llmModel\": \" m \", \"extra\": [1], "
             "\"customPaths\": [\"/a\", \"/a\"], \"llmBaseUrl\": \"ftp://x/\"}\n\t ");
  auto settings = load_settings(host_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(*settings, (AppSettings{"ftp://x/", " m ", {"/a", "/a"}, 0}));
}

TEST_F(SettingsFileTest, RejectsFilesThatAreNotOneSettingsObject) {
  struct Case {
    std::string content;
    std::string error;
  };
  const std::string members =
      R"("llmBaseUrl": "http://h", "llmModel": "m", "customPaths": [], "retentionDays": 7)";
  const Case cases[] = {
      {"{" + members.substr(0, members.find(", \"retentionDays\"")) + "}",
       "设置文件格式无效：missing field `retentionDays`"},
      {"\xEF\xBB\xBF{" + members + "}",
       "设置文件格式无效：expected value, found a byte-order mark at line 1 column 1"},
      {"{" + members + "} {}", "设置文件格式无效："},
      {"{" + members + ", \"llmModel\": \"n\"}", "设置文件格式无效：duplicate field `llmModel`"},
      {"[]", "设置文件格式无效：invalid type: expected an object, found array"},
      {"{\"llmBaseUrl\": \"\xFF\"}", "无法读取设置：stream did not contain valid UTF-8"},
  };
  fs::create_directories(folder());
  for (const auto& c : cases) {
    write_text(file(), c.content);
    auto settings = load_settings(host_);
    ASSERT_FALSE(settings) << c.content;
    EXPECT_TRUE(settings.error().starts_with(c.error)) << settings.error();
  }
}

TEST_F(SettingsFileTest, ReportsFoldersThatCannotBeFoundOrCreated) {
  env_.unset("XDG_CONFIG_HOME").unset("HOME");
  auto unknown = load_settings(host_);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "无法定位配置目录：unknown path");

  write_text(config_ / "blocker", "");
  env_.set("XDG_CONFIG_HOME", (config_ / "blocker").string());
  auto blocked = load_settings(host_);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "无法创建配置目录：Not a directory (os error 20)");
}

TEST_F(SettingsFileTest, ReportsAFileThatCannotBeRead) {
  fs::create_directories(file());  // a folder where the file should be
  auto settings = load_settings(host_);
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error(), "无法读取设置：Is a directory (os error 21)");
}

}  // namespace
}  // namespace corvell
