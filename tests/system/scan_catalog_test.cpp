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

// The table of the Windows layout (the platform's own additions are tested below).
std::vector<ScanLocation> windows_catalog(const std::vector<std::string>& custom) {
  return build_scan_locations(custom, CatalogOptions{.layout = platform::HomeLayout::windows});
}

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

  const auto locations = windows_catalog({});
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
  EXPECT_EQ(windows_catalog({}), locations);
}

TEST_F(ScanCatalogTest, UnsetVariablesDropTheirGroupsOnly) {
  make("user/Documents");
  make("local/npm-cache");
  make("roaming/Cursor/Cache");
  env_.unset("USERPROFILE").unset("HOME");
  EXPECT_EQ(labels_of(windows_catalog({})), (std::vector<std::string>{"npm 缓存", "Cursor Cache"}));
  env_.unset("LOCALAPPDATA").unset("XDG_CACHE_HOME").unset("APPDATA").unset("XDG_CONFIG_HOME");
  EXPECT_TRUE(windows_catalog({}).empty());
}

TEST_F(ScanCatalogTest, CustomPathsComeLastWithoutDuplicates) {
  make("user/Downloads");
  make("Work/Repo");
  write_text(root_ / "notes.txt", "x");
  const std::string downloads = (root_ / "user/Downloads").string();
  const std::string work = (root_ / "Work").string();
  std::string shouted = work;
  shouted.replace(shouted.size() - 4, 4, "WORK");  // same text after lower-casing

  const auto locations =
      windows_catalog({downloads, work, work + "/", (root_ / "notes.txt").string(),
                       (root_ / "gone").string(), "", shouted, (root_ / "Work/Repo").string()});
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"下载目录", "自定义目录", "自定义目录", "自定义目录"}));
  EXPECT_EQ(locations[1].path, work);
  EXPECT_EQ(locations[1].kind, "custom");
  EXPECT_EQ(locations[1].description, "你手动添加的扫描位置");
  EXPECT_EQ(locations[2].path, work + "/");
  EXPECT_NE(locations[2].id, locations[1].id);
  EXPECT_EQ(locations[3].path, (root_ / "Work/Repo").string());
}

// A developer's Linux home as the XDG folders lay it out: the rows where things really live,
// one per browser profile, the Parts' rows that coincide with Linux folders, no folder twice,
// discovered projects before the custom rows.
TEST_F(ScanCatalogTest, LinuxHomeListsItsOwnFolders) {
  const fs::path home = root_ / "home";
  env_.unset("USERPROFILE")
      .unset("LOCALAPPDATA")
      .unset("APPDATA")
      .unset("TEMP")
      .set("HOME", home.string())
      .set("XDG_CACHE_HOME", (home / ".cache").string())
      .set("XDG_CONFIG_HOME", (home / ".config").string())
      .set("XDG_DATA_HOME", (home / ".local/share").string())
      .set("TMPDIR", (root_ / "tmp").string());
  for (const char* folder : {"home/Downloads",
                             "home/.cache/pip",
                             "home/.cargo/registry/cache",
                             "home/.cache/google-chrome/Default/Cache",
                             "home/.cache/google-chrome/Profile 1/Cache",
                             "home/.cache/google-chrome/Crashpad",
                             "home/.cache/mozilla/firefox/ab12.default-release/cache2",
                             "home/.cache/thumbnails",
                             "home/.npm/_cacache",
                             "home/.cache/yarn",
                             "home/.local/share/pnpm/store",
                             "home/.m2/repository",
                             "home/.cache/go-build",
                             "home/.cache/JetBrains",
                             "home/.cache/huggingface",
                             "home/.config/Code/CachedData",
                             "home/code/app/node_modules",
                             "tmp",
                             "home/work/api",
                             "home/work/api/sub",
                             "home/notes",
                             "elsewhere"}) {
    make(folder);
  }
  write_text(home / "code/app/package.json", "{}");
  write_text(home / "work/api/.git/HEAD", "ref");
  write_text(home / "work/api/sub/.git/HEAD", "ref");  // inside a project: not offered again
  write_text(home / "notes/todo.txt", "no project here");
  fs::create_directory_symlink(home / "code", home / "src");  // ~/src is ~/code: offered once
  const std::string custom = (root_ / "elsewhere").string();

  const auto locations =
      build_scan_locations({custom}, CatalogOptions{.layout = platform::HomeLayout::freedesktop});
  struct Row {
    std::string label;
    std::string kind;
  };
  std::vector<Row> rows;
  for (const auto& location : locations) rows.push_back({location.label, location.kind});
  const std::vector<std::string> expected{"下载目录",
                                          "pip 缓存",
                                          "Cargo 下载缓存",
                                          "Code CachedData",
                                          "用户临时文件",
                                          "Chrome 缓存",
                                          "Chrome 缓存（Profile 1）",
                                          "Firefox 缓存（ab12.default-release）",
                                          "缩略图缓存",
                                          "npm 缓存",
                                          "Yarn 缓存",
                                          "pnpm 存储",
                                          "Maven 本地仓库",
                                          "Go 编译缓存",
                                          "JetBrains 缓存",
                                          "Hugging Face 缓存",
                                          (home / "code").string(),
                                          "api",
                                          "自定义目录"};
  EXPECT_EQ(labels_of(locations), expected);
  ASSERT_EQ(locations.size(), expected.size());
  EXPECT_EQ(locations[4].path, (root_ / "tmp").string());
  EXPECT_EQ(locations[4].kind, "daily");
  EXPECT_EQ(locations[5].path, (home / ".cache/google-chrome/Default/Cache").string());
  EXPECT_EQ(locations[5].kind, "daily");
  EXPECT_EQ(locations[9].path, (home / ".npm/_cacache").string());
  EXPECT_EQ(locations[9].kind, "tool-cache");
  EXPECT_EQ(locations[16].kind, "projects");
  EXPECT_EQ(locations[17].path, (home / "work/api").string());
  EXPECT_EQ(locations[17].kind, "projects");
  EXPECT_EQ(locations[18].path, custom);
  for (const auto& location : locations) {
    EXPECT_EQ(location.id, path_id(location.path));
    EXPECT_FALSE(location.description.empty()) << location.label;
  }
  EXPECT_EQ(
      build_scan_locations({custom}, CatalogOptions{.layout = platform::HomeLayout::freedesktop}),
      locations);

  // The Windows layout on the same home offers only the rows of its own table.
  EXPECT_EQ(
      labels_of(
          build_scan_locations({}, CatalogOptions{.layout = platform::HomeLayout::windows,
                                                  .discovery = DiscoveryLimits{.maxDepth = 0}})),
      (std::vector<std::string>{"下载目录", "pip 缓存", "Cargo 下载缓存", "Code CachedData"}));
}

// A Windows profile as the Windows build sees it: the table's rows and the projects found in
// the profile, none of the Linux rows even where such folders exist.
TEST_F(ScanCatalogTest, WindowsProfileListsTheTableAndDiscoveredProjects) {
  make("user/Documents/app");
  write_text(root_ / "user/Documents/app/package.json", "{}");  // covered by Documents
  make("user/source/repos");
  make("user/AppData/Local/Packages/x");
  write_text(root_ / "user/AppData/Local/Packages/x/package.json", "{}");  // tool data
  write_text(root_ / "user/tools/cli/Cargo.toml", "");
  make("user/.npm/_cacache");
  make("local/npm-cache");
  make("local/Temp");
  make("roaming/Cursor/Cache");

  const auto locations = windows_catalog({});
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"文档", "Visual Studio 仓库", "用户临时文件", "npm 缓存",
                                      "Cursor Cache", "cli"}));
  EXPECT_EQ(locations.back().path, (root_ / "user/tools/cli").string());
}

}  // namespace
}  // namespace corvell
