#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/home_layout.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/artifact_rules.h"
#include "system/fixtures.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// A link to a large old file in the downloads is never offered: only the file itself is. (The
// test makes the link itself, which Wine cannot.)
TEST(ArtifactRulesLinux, ALinkToALargeOldFileMatchesNoRule) {
  testing::TempDir root;
  const auto downloads = root / "a" / "b" / "c" / "Downloads";
  testing::sparse_file(downloads / "disk.iso", 2 * testing::kGiB, testing::days(100));
  fs::create_symlink(downloads / "disk.iso", downloads / "link.iso");
  ASSERT_TRUE(classify_file(downloads / "disk.iso"));
  EXPECT_FALSE(classify_file(downloads / "link.iso"));
}

// The downloads folder where the desktop keeps it (its name follows the desktop's language): old
// installers there are offered as downloads, the same file elsewhere is not.
TEST(ArtifactRulesLinux, TheUsersRenamedDownloadsFolderHoldsOldDownloads) {
  testing::TempDir root;
  testing::ScopedEnv env;
  const auto home = root / "home";
  env.set("HOME", home.string()).set("XDG_CONFIG_HOME", (home / ".config").string());
  testing::write_text(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
  for (const char* folder : {"下载", "下载/sub", "notes"}) {
    testing::sparse_file(home / folder / "tool.deb", 40 * testing::kMiB, testing::days(40));
  }
  const auto layout = platform::HomeLayout::freedesktop;
  EXPECT_EQ(classify_file(home / "下载/tool.deb", layout)->source, "下载目录");
  EXPECT_EQ(classify_file(home / "下载/sub/tool.deb", layout)->source, "下载目录");
  EXPECT_FALSE(classify_file(home / "notes/tool.deb", layout));
}

// On Linux "\" and ":" are ordinary characters of a name: a folder whose name spells a path of
// the other platform is one name, and no rule written with separators matches it. The same
// folders made as real paths match, which shows each case would be caught.
TEST(ArtifactRulesLinux, NamesHoldingTheOtherPlatformsSeparatorsAreNames) {
  testing::TempDir root;
  const auto home = root / "home" / "me";
  struct Case {
    std::string one_name;  // made as a single folder name below the home
    std::string as_path;   // the same text with its separators made real
    platform::HomeLayout layout;
    std::string source;  // what the real path matches
  };
  const Case cases[] = {
      {".cache\\thumbnails", ".cache/thumbnails", platform::HomeLayout::freedesktop, "缩略图缓存"},
      {"Documents\\.npm\\_cacache", "Documents/.npm/_cacache", platform::HomeLayout::freedesktop,
       "包管理器"},
      {".cache\\pip", ".cache/pip", platform::HomeLayout::freedesktop, "包管理器"},
      {"AppData\\Local\\npm-cache", "AppData/Local/npm-cache", platform::HomeLayout::windows,
       "包管理器"},
      {"C:\\Users\\me\\AppData\\Local\\CrashDumps", "C:/Users/me/AppData/Local/CrashDumps",
       platform::HomeLayout::windows, "Windows 崩溃转储"},
      {"x:\\.cargo\\registry\\cache", "x:/.cargo/registry/cache", platform::HomeLayout::freedesktop,
       "包管理器"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.one_name);
    fs::create_directories(home / c.one_name);
    fs::create_directories(home / c.as_path);
    EXPECT_FALSE(classify_directory(home / c.one_name, c.layout));
    const auto real = classify_directory(home / c.as_path, c.layout);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->source, c.source);
  }
}

}  // namespace
}  // namespace corvell
