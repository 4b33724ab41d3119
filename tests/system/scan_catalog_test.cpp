/*
 * Checks the rows the scan catalog gives under the Windows layout: which appear, in what order,
 * and with what texts, kinds and ids. The fixture's SetUp points USERPROFILE, LOCALAPPDATA and
 * APPDATA at user, local and roaming below a temporary folder. Each test makes folders there first
 * and builds the catalog afterwards, since a row appears only for a folder that exists at that
 * moment. Most go through windows_catalog, with its generous search budget; those that need
 * another volume or no project search call build_scan_locations themselves.
 */
#include "system/scan_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "system/path_id.h"
#include "system/scan_catalog_fixture.h"

namespace corvell {
namespace {

using testing::labels_of;
using testing::ScanCatalogTest;
using testing::windows_catalog;
using testing::write_text;
namespace fs = std::filesystem;

// The folders are made in another order than the one expected, Videos before Documents and Trae
// before Code, so the result can only match if the table sets the order.
TEST_F(ScanCatalogTest, ListsExistingFoldersInTableOrderWithTheirTexts) {
  make("user/Videos");
  make("user/Documents");
  make("user/.cache/pip");
  make("local/Temp");
  make("local/Google/Chrome/User Data/Default/Cache");
  make("roaming/Trae/GPUCache");
  make("roaming/Code/Cache");
  // The name exists but is a plain file, so the desktop row must stay out: being there is not
  // enough, it has to be a folder.
  write_text(at("user/Desktop"), "a file, not a folder");

  const auto locations = windows_catalog({});
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"文档", "视频", "pip 缓存", "用户临时文件", "Chrome 缓存",
                                      "Code Cache", "Trae GPUCache"}));

  const auto& videos = locations[1];
  EXPECT_EQ(videos.path, text("user/Videos"));
  EXPECT_EQ(videos.id, path_id(videos.path));
  EXPECT_EQ(videos.kind, "personal");
  EXPECT_EQ(videos.description, "查找长期未用的大文件，仅提示不自动选择");
  // The description tells the user that this folder is never selected automatically, so the flag
  // has to agree with it. The loop below checks that Videos is the only one of these rows left
  // unselected.
  EXPECT_FALSE(videos.defaultSelected);
  EXPECT_EQ(locations[2].description, "可重新下载的开发工具缓存");
  EXPECT_EQ(locations[3].kind, "daily");
  EXPECT_EQ(locations[5].description, "编辑器可再生界面与版本缓存");
  for (const auto& location : locations) {
    EXPECT_EQ(location.defaultSelected, location.label != "视频") << location.label;
  }

  // The text is compared as a whole, so the names of the fields and their order are fixed as well.
  // The path goes through Json first because the backslashes of a Windows path are escaped in the
  // output.
  Json json = locations[0];
  EXPECT_EQ(
      json.dump(),
      R"({"id":")" + locations[0].id + R"(","label":"文档","path":)" +
          Json(locations[0].path).dump() +
          R"(,"kind":"projects","description":"查找开发产物和长期未用的大文件","defaultSelected":true})");
  EXPECT_EQ(windows_catalog({}), locations);
}

TEST_F(ScanCatalogTest, UnsetVariablesDropTheirGroupsOnly) {
  make("user/Documents");
  make("local/npm-cache");
  make("roaming/Cursor/Cache");
  // HOME goes together with USERPROFILE so that neither can name a home. The Documents row drops
  // out, while the rows below the local and roaming folders stay.
  env_.unset("USERPROFILE").unset("HOME");
  EXPECT_EQ(labels_of(windows_catalog({})), (std::vector<std::string>{"npm 缓存", "Cursor Cache"}));
  env_.unset("LOCALAPPDATA").unset("XDG_CACHE_HOME").unset("APPDATA").unset("XDG_CONFIG_HOME");
  // With no variable left to start from, the answer is an empty list and not a failure.
  EXPECT_TRUE(windows_catalog({}).empty());
}

TEST_F(ScanCatalogTest, CustomPathsComeLastWithoutDuplicates) {
  make("user/Downloads");
  make("Work/Repo");
  write_text(at("notes.txt"), "x");
  const std::string downloads = text("user/Downloads");
  const std::string work = text("Work");
  // Gives the platform's own separator, a backslash on Windows and "/" elsewhere.
  const std::string separator = platform::path_text(fs::path("/").make_preferred());
  std::string shouted = work;
  // The path ends in "Work", so its last four characters are replaced. Where case matters, no such
  // folder exists and the entry drops out as missing; elsewhere it repeats Work. The expected list
  // is the same either way.
  shouted.replace(shouted.size() - 4, 4, "WORK");  // the same folder where case does not matter
  std::string forward = work;
  std::replace(forward.begin(), forward.end(), '\\', '/');

  // The same folder written with a trailing separator or with "/" is listed once.
  const auto locations =
      windows_catalog({downloads, work, work + separator, forward + "/", text("notes.txt"),
                       text("gone"), "", shouted, text("Work/Repo"), downloads + separator});
  // One table row and two custom ones remain. The Downloads paths repeat the table's row, the
  // other spellings of Work repeat the first, and the file and the missing folder are dropped.
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"下载目录", "自定义目录", "自定义目录"}));
  // The first spelling given is the one kept, here without a trailing separator.
  EXPECT_EQ(locations[1].path, work);
  EXPECT_EQ(locations[1].kind, "custom");
  EXPECT_EQ(locations[1].description, "你手动添加的扫描位置");
  // A custom folder inside another custom folder is still listed: only the same folder counts as a
  // duplicate.
  EXPECT_EQ(locations[2].path, text("Work/Repo"));
}

// A Windows profile as the Windows build sees it: the table's rows and the projects found in
// the profile, none of the Linux rows even where such folders exist.
TEST_F(ScanCatalogTest, WindowsProfileListsTheTableAndDiscoveredProjects) {
  make("user/Documents/app");
  write_text(at("user/Documents/app/package.json"), "{}");  // covered by Documents
  // Listed by the table as the Visual Studio row, even though it is empty and holds no project.
  make("user/source/repos");
  make("user/AppData/Local/Packages/x");
  // This AppData lies inside the profile and is not the folder LOCALAPPDATA names, so the project
  // search meets it while walking the home and has to pass it by.
  write_text(at("user/AppData/Local/Packages/x/package.json"), "{}");  // tool data
  write_text(at("user/tools/cli/Cargo.toml"), "");
  // On a Linux home this folder is the npm row. Here the single npm row must come from
  // local/npm-cache.
  make("user/.npm/_cacache");
  make("local/npm-cache");
  make("local/Temp");
  make("roaming/Cursor/Cache");

  const auto locations = windows_catalog({});
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"文档", "Visual Studio 仓库", "用户临时文件", "npm 缓存",
                                      "Cursor Cache", "cli"}));
  EXPECT_EQ(locations.back().path, text("user/tools/cli"));
}

// Projects on another volume (drive D:, a second disk) follow the home's: a folder of several is
// one workspace; the volume's own records and hidden folders are never searched.
TEST_F(ScanCatalogTest, ProjectsOnAnotherVolumeFollowTheHomes) {
  write_text(at("user/tools/cli/Cargo.toml"), "");
  // Three projects side by side make their parent, drive/code, the one row. The lone project in
  // drive/games below is offered as itself.
  for (const auto* project : {"a", "b", "c"}) {
    write_text(at(std::string("drive/code/") + project + "/package.json"), "{}");
  }
  write_text(at("drive/games/mod/go.mod"), "module mod\n");
  // Each of these four folders holds a package.json, so searching any of them would add a row and
  // break the comparison.
  write_text(at("drive/$RECYCLE.BIN/S-1-5-21/old/package.json"), "{}");
  write_text(at("drive/System Volume Information/x/package.json"), "{}");
  write_text(at("drive/lost+found/y/package.json"), "{}");
  write_text(at("drive/.corvell-quarantine/z/package.json"), "{}");

  const auto locations =
      build_scan_locations({}, CatalogOptions{.layout = platform::HomeLayout::windows,
                                              .discovery = testing::kUnhurriedDiscovery,
                                              .projectVolumes = {at("drive")}});
  // Compares paths and not labels, because the path shows which volume a project came from.
  std::vector<std::string> projects;
  for (const auto& location : locations) {
    if (location.kind == "projects") projects.push_back(location.path);
  }
  EXPECT_EQ(projects, (std::vector<std::string>{text("user/tools/cli"), text("drive/code"),
                                                text("drive/games/mod")}));
  // Without the volume, the home's alone.
  EXPECT_EQ(labels_of(windows_catalog({})).back(), "cli");
}

// The rows added after the table follow it, one per browser profile where a browser keeps one
// cache per profile; a profile row naming the table's own folder is not listed twice.
TEST_F(ScanCatalogTest, RowsAddedAfterTheTableFollowIt) {
  // Twenty folders give nineteen rows: Crashpad holds no Cache and is no profile. For Slack,
  // Discord and Teams the application's own folder is enough to bring the row.
  for (const char* folder : {"user/.nuget/packages",
                             "user/.cargo/registry/src",
                             "user/go/pkg/mod",
                             "user/.cache/huggingface",
                             "local/Google/Chrome/User Data/Default/Cache",
                             "local/Google/Chrome/User Data/Default/Code Cache",
                             "local/Google/Chrome/User Data/Profile 1/Cache",
                             "local/Google/Chrome/User Data/Crashpad",
                             "local/Microsoft/Edge/User Data/Profile 2/Cache",
                             "local/BraveSoftware/Brave-Browser/User Data/Default/Cache",
                             "local/Mozilla/Firefox/Profiles/ab.default/cache2",
                             "local/Mozilla/Firefox/Profiles/ab.default/startupCache",
                             "local/D3DSCache",
                             "local/JetBrains",
                             "local/Microsoft/VisualStudio",
                             "local/ms-playwright",
                             "roaming/Code/logs",
                             "roaming/Slack",
                             "roaming/discord",
                             "roaming/Microsoft/Teams"}) {
    make(folder);
  }
  // No project search, so each row comes from the catalog's own lists.
  const auto locations =
      build_scan_locations({}, CatalogOptions{.layout = platform::HomeLayout::windows,
                                              .discovery = DiscoveryLimits{.maxDepth = 0}});
  // The first row is the table's own, for the Default profile's Cache. The added rows start with
  // NuGet, and their Chrome entries begin at Profile 1, index 5, since Default would name the same
  // folder again.
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{
                "Chrome 缓存", "NuGet 包缓存", "Cargo 源码缓存", "Go 模块缓存", "Hugging Face 缓存",
                "Chrome 缓存（Profile 1）", "Chrome 代码缓存", "Edge 缓存（Profile 2）",
                "Brave 缓存", "Firefox 缓存（ab.default）", "Firefox 启动缓存（ab.default）",
                "DirectX 着色器缓存", "JetBrains 缓存", "Visual Studio 缓存", "Playwright 浏览器",
                "Code 日志", "Slack 缓存", "Discord 缓存", "Teams 缓存"}));
  ASSERT_EQ(locations.size(), 19U);
  EXPECT_EQ(locations[0].path, text("local/Google/Chrome/User Data/Default/Cache"));
  EXPECT_EQ(locations[5].path, text("local/Google/Chrome/User Data/Profile 1/Cache"));
  EXPECT_EQ(locations[5].kind, "daily");
  EXPECT_EQ(locations[1].path, text("user/.nuget/packages"));
  EXPECT_EQ(locations[1].kind, "tool-cache");
  for (const auto& location : locations) {
    EXPECT_TRUE(location.defaultSelected) << location.label;
    EXPECT_EQ(location.id, path_id(location.path));
  }
}

}  // namespace
}  // namespace corvell
