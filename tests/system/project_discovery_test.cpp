#include "system/project_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace corvell {
namespace {

using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// The limits of the search, with all the time a loaded machine (or Wine) may need: what is found
// must not depend on the load. The budget itself is tested below.
constexpr DiscoveryLimits kUnhurried{.budget = std::chrono::seconds(60)};

std::vector<std::string> relative_texts(const std::vector<fs::path>& found, const fs::path& home) {
  std::vector<std::string> texts;
  for (const auto& path : found) texts.push_back(path.lexically_relative(home).generic_string());
  return texts;
}

TEST(ProjectDiscoveryTest, FindsProjectRootsButNotWhatLiesInsideThemOrInPackages) {
  TempDir home;
  write_text(home / "code/outer/.git/HEAD", "ref");
  write_text(home / "code/outer/vendor/inner/.git/HEAD", "ref");  // nested repo: outer covers it
  write_text(home / "code/web/package.json", "{}");
  write_text(home / "code/web/node_modules/dep/.git/HEAD", "ref");
  write_text(home / "stuff/node_modules/lib/.git/HEAD", "ref");  // packages are never projects
  write_text(home / "stuff/node_modules/lib/package.json", "{}");
  write_text(home / ".local/share/tool/Cargo.toml", "");  // hidden tool folder
  write_text(home / "a/b/c/d/deep/go.mod", "");           // five levels down
  write_text(home / "a/b/c/d/e/f/deeper/go.mod", "");     // seven levels down: too deep
  write_text(home / "a/b/c/near/go.mod", "");
  write_text(home / "skipped/cli/Cargo.toml", "");  // the caller rules it out
  write_text(home / ".git/HEAD", "ref");            // a home under version control

  const auto found = discover_projects(home.path(), kUnhurried,
                                       [&](const fs::path& p) { return p == home / "skipped"; });
  EXPECT_EQ(relative_texts(found, home.path()),
            (std::vector<std::string>{"a/b/c/d/deep", "a/b/c/near", "code/outer", "code/web"}));
}

TEST(ProjectDiscoveryTest, SeveralProjectsInOneFolderAreOfferedAsThatFolder) {
  TempDir home;
  for (const char* name : {"one", "two", "three"}) {
    write_text(home / "work" / name / "Cargo.toml", "");
  }
  write_text(home / "pair/x/CMakeLists.txt", "");
  write_text(home / "pair/y/pom.xml", "");
  const auto found =
      discover_projects(home.path(), kUnhurried, [](const fs::path&) { return false; });
  EXPECT_EQ(relative_texts(found, home.path()),
            (std::vector<std::string>{"pair/x", "pair/y", "work"}));
}

TEST(ProjectDiscoveryTest, StopsWithinItsBudgetsAndSurvivesAMissingHome) {
  TempDir home;
  write_text(home / "p/package.json", "{}");
  EXPECT_TRUE(discover_projects(home / "missing", DiscoveryLimits{}, [](const fs::path&) {
                return false;
              }).empty());
  EXPECT_TRUE(discover_projects(home.path(),
                                DiscoveryLimits{.budget = std::chrono::milliseconds(0)},
                                [](const fs::path&) { return false; })
                  .empty());
  EXPECT_TRUE(discover_projects(home.path(), DiscoveryLimits{.maxFolders = 1}, [](const fs::path&) {
                return false;
              }).empty());
}

}  // namespace
}  // namespace corvell
