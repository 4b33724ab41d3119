/*
 * Builds throwaway home trees and checks which rows the scan catalog makes of them under the
 * freedesktop layout. Each test first calls use_freedesktop_home, which moves the environment from
 * the fixture's Windows variables to HOME, the XDG variables and TMPDIR, then makes folders, then
 * calls build_scan_locations. The whole list of labels is compared first, so a missing, extra or
 * misplaced row shows, and single rows are then picked by index for their path and kind. A change
 * to the order of rows therefore moves those indices too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/known_folders.h"
#include "system/path_id.h"
#include "system/scan_catalog_fixture.h"

namespace corvell {
namespace {

using testing::labels_of;
using testing::ScanCatalogTest;
using testing::write_text;
namespace fs = std::filesystem;

// A freedesktop home at root_/home with its XDG folders, the Windows variables unset, and the
// temporary folder given.
class LinuxCatalogTest : public ScanCatalogTest {
 protected:
  // Only variables are set here: the home it returns does not exist until a test makes folders in
  // it, and temp_folder may stay missing, which leaves the row for temporary files out.
  fs::path use_freedesktop_home(const fs::path& temp_folder) {
    const fs::path home = root_ / "home";
    // The inherited SetUp has already pointed the three Windows variables at folders below root_.
    // They go first, and TEMP with them, so that HOME, the XDG variables and TMPDIR are left to
    // name the folders.
    env_.unset("USERPROFILE")
        .unset("LOCALAPPDATA")
        .unset("APPDATA")
        .unset("TEMP")
        .set("HOME", home.string())
        .set("XDG_CACHE_HOME", (home / ".cache").string())
        .set("XDG_CONFIG_HOME", (home / ".config").string())
        .set("XDG_DATA_HOME", (home / ".local/share").string())
        .set("TMPDIR", temp_folder.string());
    return home;
  }
};

// A developer's Linux home as the XDG folders lay it out: the rows where things really live,
// one per browser profile, the table's rows that coincide with Linux folders, no folder twice,
// discovered projects before the custom rows.
TEST_F(LinuxCatalogTest, LinuxHomeListsItsOwnFolders) {
  const fs::path home = use_freedesktop_home(root_ / "tmp");
  // Some of these must yield no row of their own: Crashpad sits beside the browser profiles but
  // holds no Cache folder, and notes holds no project.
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
  // This project gets no row of its own because home/code is listed and covers it. That row, index
  // 16, has the full path as its label, while the found project work/api is labelled by its last
  // part, "api".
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
  // The order is part of the contract. Indices 0 to 5 are the rows the Windows layout also gives
  // for this home (see the end of the test), 6 to 15 the Linux rows from the temporary folder to
  // the Go build cache, then home/code, the rest of ~/.cache, the found project and last the
  // custom path.
  const std::vector<std::string> expected{"下载目录",
                                          "pip 缓存",
                                          "Cargo 下载缓存",
                                          "Code CachedData",
                                          "Hugging Face 缓存",
                                          "JetBrains 缓存",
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
                                          (home / "code").string(),
                                          "应用缓存",
                                          "api",
                                          "自定义目录"};
  EXPECT_EQ(labels_of(locations), expected);
  // Stops the test on a shorter list, since the checks below index up to 19.
  ASSERT_EQ(locations.size(), expected.size());
  EXPECT_EQ(locations[6].path, (root_ / "tmp").string());
  EXPECT_EQ(locations[6].kind, "daily");
  EXPECT_EQ(locations[7].path, (home / ".cache/google-chrome/Default/Cache").string());
  EXPECT_EQ(locations[7].kind, "daily");
  EXPECT_EQ(locations[11].path, (home / ".npm/_cacache").string());
  EXPECT_EQ(locations[11].kind, "tool-cache");
  EXPECT_EQ(locations[16].kind, "projects");
  // ~/.cache is listed although rows such as .cache/pip lie inside it: for these rows only an
  // equal path counts as a repeat, not a containing one.
  EXPECT_EQ(locations[17].path, (home / ".cache").string());
  EXPECT_EQ(locations[18].path, (home / "work/api").string());
  EXPECT_EQ(locations[18].kind, "projects");
  EXPECT_EQ(locations[19].path, custom);
  for (const auto& location : locations) {
    EXPECT_EQ(location.id, path_id(location.path));
    EXPECT_FALSE(location.description.empty()) << location.label;
  }
  // Building again from the same folders must give an equal list, rows and order alike.
  EXPECT_EQ(
      build_scan_locations({custom}, CatalogOptions{.layout = platform::HomeLayout::freedesktop}),
      locations);

  // The Windows layout on the same home offers only the rows of its own table.
  EXPECT_EQ(labels_of(build_scan_locations(
                {}, CatalogOptions{.layout = platform::HomeLayout::windows,
                                   .discovery = DiscoveryLimits{.maxDepth = 0}})),
            (std::vector<std::string>{"下载目录", "pip 缓存", "Cargo 下载缓存", "Code CachedData",
                                      "Hugging Face 缓存", "JetBrains 缓存"}));
}

// A Linux home's browsers keep more caches than one per profile, and ~/.cache holds the caches of
// tools no row names: one row offers the rest of it.
TEST_F(LinuxCatalogTest, LinuxHomeOffersTheBrowsersOtherCachesAndTheRestOfItsCache) {
  // This temporary folder is never made, so no row for it is expected below.
  const fs::path home = use_freedesktop_home(root_ / "missing");
  // Ten folders give ten rows. Nine match a row of their own, and .cache/typescript, which no row
  // names, is what the closing row for ~/.cache stands for.
  for (const char* folder :
       {"home/.cache/google-chrome/Default/Code Cache", "home/.cache/chromium/Profile 1/Code Cache",
        "home/.config/google-chrome/Default/GPUCache",
        "home/.cache/mozilla/firefox/ab.default/startupCache", "home/.npm/_logs",
        "home/.config/Code/logs", "home/.config/Slack/Cache", "home/.cache/typescript",
        "home/go/pkg/mod", "home/.nuget/packages"}) {
    make(folder);
  }
  // A depth of 0 turns the project search off, so the list holds catalog rows alone and needs no
  // time budget.
  const auto locations =
      build_scan_locations({}, CatalogOptions{.layout = platform::HomeLayout::freedesktop,
                                              .discovery = DiscoveryLimits{.maxDepth = 0}});
  EXPECT_EQ(labels_of(locations),
            (std::vector<std::string>{"NuGet 包缓存", "Go 模块缓存", "Code 日志", "Slack 缓存",
                                      "Chrome 代码缓存", "Chromium 代码缓存（Profile 1）",
                                      "Chrome GPU 缓存", "Firefox 启动缓存（ab.default）",
                                      "npm 日志", "应用缓存"}));
  ASSERT_EQ(locations.size(), 10U);
  EXPECT_EQ(locations[6].path, (home / ".config/google-chrome/Default/GPUCache").string());
  EXPECT_EQ(locations[9].path, (home / ".cache").string());
  EXPECT_EQ(locations[9].kind, "daily");
}

// The user's folders where the desktop keeps them now (XDG user directories): a Downloads folder
// renamed by the desktop's language, Documents on another disk; a folder set to the home itself
// names none, and one the table lists already is not listed twice.
TEST_F(LinuxCatalogTest, LinuxHomeFollowsTheUsersOwnFolders) {
  const fs::path home = use_freedesktop_home(root_ / "missing");
  for (const char* folder : {"home/Videos", "home/下载", "disk/docs"}) make(folder);
  // The file has to lie in the folder XDG_CONFIG_HOME names. It shows both forms of a value: one
  // that starts with $HOME and an absolute path, here outside the home.
  write_text(home / ".config/user-dirs.dirs",
             "# written by xdg-user-dirs-update\n"
             "XDG_DESKTOP_DIR=\"$HOME/\"\n"
             "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"
             "XDG_DOCUMENTS_DIR=\"" +
                 (root_ / "disk/docs").string() +
                 "\"\n"
                 "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  EXPECT_EQ(platform::user_folder(platform::UserFolder::downloads), home / "下载");
  EXPECT_EQ(platform::user_folder(platform::UserFolder::documents), root_ / "disk/docs");
  // "$HOME/" is the home itself despite the trailing slash. Taken as the desktop, it would offer
  // the entire home as one row.
  EXPECT_EQ(platform::user_folder(platform::UserFolder::desktop), std::nullopt);

  // followUserFolders keeps its default for the first build: the renamed Downloads and the
  // Documents on the other disk stay out, and only home/Videos is found, at its usual place.
  CatalogOptions options{.layout = platform::HomeLayout::freedesktop,
                         .discovery = DiscoveryLimits{.maxDepth = 0}};
  EXPECT_EQ(labels_of(build_scan_locations({}, options)), (std::vector<std::string>{"视频"}));
  options.followUserFolders = true;
  const auto locations = build_scan_locations({}, options);
  // The followed folders come after the table's row and in the catalog's own order, Documents
  // before Downloads, although the file names Downloads first. Videos, set to the folder already
  // listed, adds nothing.
  EXPECT_EQ(labels_of(locations), (std::vector<std::string>{"视频", "文档", "下载目录"}));
  ASSERT_EQ(locations.size(), 3U);
  EXPECT_EQ(locations[1].path, (root_ / "disk/docs").string());
  EXPECT_EQ(locations[1].kind, "projects");
  EXPECT_EQ(locations[2].path, (home / "下载").string());
  EXPECT_EQ(locations[2].kind, "personal");
}

}  // namespace
}  // namespace corvell
