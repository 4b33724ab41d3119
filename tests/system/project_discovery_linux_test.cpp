#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/project_discovery.h"

namespace corvell {
namespace {

using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Links are never followed: neither one back to the home nor one to a folder of projects. (The
// test makes the links itself, which Wine cannot.)
TEST(ProjectDiscoveryLinux, FollowsNoLinks) {
  TempDir home;
  write_text(home / "code/web/package.json", "{}");
  fs::create_directories(home / "loop");
  fs::create_directory_symlink(home.path(), home / "loop/back");
  fs::create_directory_symlink(home / "code", home / "code-link");

  const auto found =
      discover_projects(home.path(), DiscoveryLimits{.budget = std::chrono::seconds(60)},
                        [](const fs::path&) { return false; });
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].lexically_relative(home.path()).generic_string(), "code/web");
}

}  // namespace
}  // namespace corvell
