#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace corvell
