#include "system/scan_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/path_id.h"

namespace corvell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

std::vector<std::string> labels_of(const std::vector<ScanLocation>& locations) {
  std::vector<std::string> labels;
  for (const auto& location : locations) labels.push_back(location.label);
  return labels;
}

class ScanCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("USERPROFILE", (root_ / "user").string())
        .set("LOCALAPPDATA", (root_ / "local").string())
        .set("APPDATA", (root_ / "roaming").string());
  }
  void make(const std::string& relative) { fs::create_directories(root_ / relative); }

  TempDir root_;
  ScopedEnv env_;
};

TEST_F(ScanCatalogTest, ListsExistingFoldersInTableOrderWithTheirTexts) {
  make("user/Videos");
  make("user/Documents");
  make("user/.cache/pip");
  make("local/Temp");
  make("local/Google/Chrome/User Data/Default/Cache");
  make("roaming/Trae/GPUCache");
  make("roaming/Code/Cache");
  write_text(root_ / "user/Desktop", "a file, not a folder");

  const auto locations = build_scan_locations({});
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"文档", "视频", "pip 缓存", "用户临时文件", "Chrome 缓存",
                                      "Code Cache", "Trae GPUCache"}));

  const auto& videos = locations[1];
  EXPECT_EQ(videos.path, (root_ / "user/Videos").string());
  EXPECT_EQ(videos.id, path_id(videos.path));
  EXPECT_EQ(videos.kind, "personal");
  EXPECT_EQ(videos.description, "查找长期未用的大文件，仅提示不自动选择");
  EXPECT_FALSE(videos.defaultSelected);
  EXPECT_EQ(locations[2].description, "可重新下载的开发工具缓存");
  EXPECT_EQ(locations[3].kind, "daily");
  EXPECT_EQ(locations[5].description, "编辑器可再生界面与版本缓存");
  for (const auto& location : locations) {
    EXPECT_EQ(location.defaultSelected, location.label != "视频") << location.label;
  }

  Json json = locations[0];
  EXPECT_EQ(
      json.dump(),
      R"({"id":")" + locations[0].id + R"(","label":"文档","path":")" + locations[0].path +
          R"(","kind":"projects","description":"查找开发产物和长期未用的大文件","defaultSelected":true})");
  EXPECT_EQ(build_scan_locations({}), locations);
}

TEST_F(ScanCatalogTest, UnsetVariablesDropTheirGroupsOnly) {
  make("user/Documents");
  make("local/npm-cache");
  make("roaming/Cursor/Cache");
  env_.unset("USERPROFILE").unset("HOME");
  EXPECT_EQ(labels_of(build_scan_locations({})),
            (std::vector<std::string>{"npm 缓存", "Cursor Cache"}));
  env_.unset("LOCALAPPDATA").unset("XDG_CACHE_HOME").unset("APPDATA").unset("XDG_CONFIG_HOME");
  EXPECT_TRUE(build_scan_locations({}).empty());
}

TEST_F(ScanCatalogTest, CustomPathsComeLastWithoutDuplicates) {
  make("user/Downloads");
  make("Work/Repo");
  write_text(root_ / "notes.txt", "x");
  const std::string downloads = (root_ / "user/Downloads").string();
  const std::string work = (root_ / "Work").string();
  std::string shouted = work;
  shouted.replace(shouted.size() - 4, 4, "WORK");  // same text after lower-casing

  const auto locations = build_scan_locations(
      {downloads, work, work + "/", (root_ / "notes.txt").string(), (root_ / "gone").string(), "",
       shouted, (root_ / "Work/Repo").string()});
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"下载目录", "自定义目录", "自定义目录", "自定义目录"}));
  EXPECT_EQ(locations[1].path, work);
  EXPECT_EQ(locations[1].kind, "custom");
  EXPECT_EQ(locations[1].description, "你手动添加的扫描位置");
  EXPECT_EQ(locations[2].path, work + "/");
  EXPECT_NE(locations[2].id, locations[1].id);
  EXPECT_EQ(locations[3].path, (root_ / "Work/Repo").string());
}

}  // namespace
}  // namespace corvell
