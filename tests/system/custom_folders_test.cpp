/*
 * Tests the check a list of custom folders has to pass before it is saved. Each case goes through
 * check(), which hands over the wanted list, the list saved earlier and the quarantine folder
 * inside a temporary directory. A refusal is expected to carry a message ending in the offending
 * path just as it was written. Entries saved earlier are exempt, so only new ones can be refused.
 */
#include "system/custom_folders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/path_text.h"
#include "support/temp_dir.h"
#include "system/path_comparison.h"

namespace corvell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

class CustomFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto* name : {"code", "Windows", "quarantine"}) fs::create_directories(dir_ / name);
  }
  std::string text(const fs::path& path) const { return platform::path_text(path); }
  std::expected<void, std::string> check(const std::vector<std::string>& requested,
                                         const std::vector<std::string>& saved = {}) const {
    return check_custom_folders(requested, saved, canonical_form(dir_ / "quarantine"));
  }

  TempDir dir_;
};

TEST_F(CustomFoldersTest, TheSameFolderWrittenAnotherWayIsRefusedOnce) {
  const auto code = text(dir_ / "code");
  const auto separator = platform::path_text(fs::path("/").make_preferred());
  std::string forward = code;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  // A folder that was never created and an empty entry both pass.
  EXPECT_TRUE(check({code, text(dir_ / "elsewhere"), ""}));
  for (const auto& again : {code + separator, forward + "/", code}) {
    EXPECT_EQ(check({code, again}), std::unexpected("这个目录已经添加过了：" + again)) << again;
  }
  if (!platform::names_differ_by_case()) {
    std::string shouted = code;
    // The path ends in the four letters of `code`, so the swap keeps the length and changes
    // nothing but case.
    shouted.replace(shouted.size() - 4, 4, "CODE");
    EXPECT_EQ(check({code, shouted}), std::unexpected("这个目录已经添加过了：" + shouted));
  }
}

TEST_F(CustomFoldersTest, ProtectedLocationsAreRefusedWithTheirPath) {
  for (const auto& folder : {dir_ / "Windows", dir_ / "quarantine", dir_ / "quarantine" / "x"}) {
    const auto path = text(folder);
    EXPECT_EQ(check({text(dir_ / "code"), path}),
              std::unexpected("不能添加受保护的系统位置：" + path))
        << path;
  }
}

TEST_F(CustomFoldersTest, FoldersSavedBeforeNeverBlockASave) {
  // An older settings file may hold both; removing another folder still saves.
  const std::vector<std::string> saved{text(dir_ / "Windows"), text(dir_ / "code"),
                                       text(dir_ / "code") + "/"};
  EXPECT_TRUE(check(saved, saved));
  EXPECT_TRUE(check({saved[0], saved[2]}, saved));
  // `code//` names the saved folder, but that spelling is not in `saved`, so the exemption does
  // not cover it.
  EXPECT_FALSE(check({saved[1], text(dir_ / "code") + "//"}, saved));
}

}  // namespace
}  // namespace corvell
