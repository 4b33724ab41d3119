#include "quarantine/quarantine_items.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "quarantine_fixture.h"
#include "support/scoped_mount.h"
#include "system/fixtures.h"

namespace corvell {
namespace {

using testing::aged_file;
using testing::days;
using testing::read_text;
using testing::ScopedTmpfs;
using testing::write_text;
namespace fs = std::filesystem;

constexpr char kRefused[] = "后端安全校验未通过，已拒绝移动";

class QuarantineItemsTest : public testing::QuarantineFixture {
 protected:
  void SetUp() override {
    QuarantineFixture::SetUp();
    env_.set("TEMP", temp().string());
  }

  fs::path temp() const { return dir_ / "user-temp"; }

  // A project with its dependencies folder; returns the folder.
  fs::path project_dependencies(const fs::path& project) {
    write_text(project / "package.json", "{}");
    write_text(project / "node_modules" / "pkg" / "index.js", "module.exports = 1;\n");
    return project / "node_modules";
  }

  // A file the temporary rule recognises: directly in the user's temp folder, 8 days old.
  fs::path old_temp_file(const std::string& name, const std::string& bytes) {
    aged_file(temp() / name, bytes, days(8));
    return temp() / name;
  }

  OperationReport move(const std::vector<std::string>& paths) {
    auto report = quarantine_items(host_.host(), QuarantineRequest{paths});
    EXPECT_TRUE(report) << report.error();
    return report.value_or(OperationReport{});
  }

  // Entries of the quarantine folder other than its own lock file.
  std::size_t item_folders() {
    if (!fs::exists(quarantine())) return 0;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(quarantine())) {
      if (entry.path().filename() != ".lock") ++count;
    }
    return count;
  }
};

TEST_F(QuarantineItemsTest, RefusesWhatMustNotMoveAndTouchesNothing) {
  const auto dependencies = project_dependencies(home() / "proj");
  const auto protected_dependencies = project_dependencies(home() / "Windows" / "proj");
  fs::create_directory_symlink(dependencies, home() / "link-to-deps");
  write_text(home() / "Documents" / "recent.txt", "notes");
  const auto inside = project_dependencies(quarantine() / "stray-project");
  fs::create_directory_symlink(dir_ / "data", dir_ / "alias");
  const auto inside_through_alias =
      dir_ / "alias" / "com.corvell.desktop" / "quarantine" / "stray-project" / "node_modules";
  write_text(dir_ / "relative-base" / "x", "");

  const std::vector<std::string> refused{
      protected_dependencies.string(),
      (home() / "link-to-deps").string(),
      "/",
      (home() / "missing").string(),
      (home() / "Documents" / "recent.txt").string(),
      inside.string(),
      inside_through_alias.string(),
      "proj/node_modules",
  };
  auto report = move(refused);
  ASSERT_EQ(report.items.size(), refused.size());
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(report.items[i], (OperationOutcome{refused[i], false, kRefused})) << refused[i];
  }
  EXPECT_EQ(report.failed, refused.size());
  EXPECT_TRUE(fs::exists(dependencies / "pkg" / "index.js"));
  EXPECT_TRUE(fs::exists(protected_dependencies / "pkg" / "index.js"));
  EXPECT_TRUE(fs::exists(inside / "pkg" / "index.js"));
  EXPECT_EQ(item_folders(), 1U);  // only the stray project placed there by the test
}

TEST_F(QuarantineItemsTest, MovesAFileByRenameAndWritesItsRecordLast) {
  const auto file = old_temp_file("old.log", "abc");
  const auto before = fs::status(file).permissions();
  auto report = move({file.string()});

  ASSERT_EQ(report.items,
            (std::vector<OperationOutcome>{{file.string(), true, "已移入隔离区，可随时恢复"}}));
  EXPECT_EQ(report.reclaimedBytes, 3U);
  EXPECT_FALSE(fs::exists(file));
  auto listed = list_quarantine(host_.host());
  ASSERT_TRUE(listed && listed->size() == 1U);
  const auto& entry = listed->front();
  EXPECT_EQ(entry.name, "old.log");
  EXPECT_EQ(entry.originalPath, file.string());
  EXPECT_EQ(entry.category, "temporary");
  EXPECT_EQ(entry.sizeBytes, 3U);
  EXPECT_EQ(entry.itemCount, 1U);
  EXPECT_TRUE(std::regex_match(
      entry.quarantinedAt,
      std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << entry.quarantinedAt;
  const auto content = quarantine() / entry.id / "content";
  EXPECT_EQ(read_text(content), "abc");
  EXPECT_EQ(fs::status(content).permissions(), before);
}

TEST_F(QuarantineItemsTest, EveryPathGetsAnOutcomeInRequestOrder) {
  const auto dependencies = project_dependencies(home() / "proj");
  const auto file = old_temp_file("a.tmp", "12345");
  std::string upper = dependencies.string();
  upper.replace(upper.size() - 12, 12, "NODE_MODULES");

  // Names that differ in case are different entries here: the upper-case one does not exist.
  auto report = move({dependencies.string(), upper, (home() / "missing").string(), file.string(),
                      dependencies.string() + "/", file.string()});
  ASSERT_EQ(report.items.size(), 6U);
  EXPECT_TRUE(report.items[0].success);
  EXPECT_EQ(report.items[1], (OperationOutcome{upper, false, kRefused}));
  EXPECT_EQ(report.items[2], (OperationOutcome{(home() / "missing").string(), false, kRefused}));
  EXPECT_TRUE(report.items[3].success);
  EXPECT_EQ(report.items[4], (OperationOutcome{dependencies.string() + "/", false, kRefused}));
  EXPECT_EQ(report.items[5],
            (OperationOutcome{file.string(), false, "该路径在本次请求中重复出现，已跳过"}));
  EXPECT_EQ(report.succeeded, 2U);
  EXPECT_EQ(report.failed, 4U);
  EXPECT_EQ(report.reclaimedBytes, 20U + 5U);  // index.js and the temp file

  auto listed = list_quarantine(host_.host());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2U);
  for (const auto& entry : *listed) {
    if (entry.category == "dependencies") {
      EXPECT_EQ(entry.name, "node_modules");
      EXPECT_EQ(entry.itemCount, 2U);  // pkg and index.js
      EXPECT_EQ(read_text(quarantine() / entry.id / "content" / "pkg" / "index.js"),
                "module.exports = 1;\n");
    }
  }
}

TEST_F(QuarantineItemsTest, AFailedRenameLeavesThePathAndNoItemFolder) {
  const auto file = old_temp_file("held.log", "abc");
  if (::geteuid() == 0) {
    // Root may write anywhere; an immutable file cannot be renamed, which fails the same way.
    if (std::system(("chattr +i '" + file.string() + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "cannot mark a file immutable here";
    }
    auto report = move({file.string()});
    (void)std::system(("chattr -i '" + file.string() + "'").c_str());
    ASSERT_EQ(report.items.size(), 1U);
    EXPECT_EQ(report.items[0].message,
              "移动失败（文件可能正被占用）：Operation not permitted (os error 1)");
  } else {
    ::chmod(temp().c_str(), 0555);
    auto report = move({file.string()});
    ::chmod(temp().c_str(), 0755);
    ASSERT_EQ(report.items.size(), 1U);
    EXPECT_EQ(report.items[0].message,
              "移动失败（文件可能正被占用）：Permission denied (os error 13)");
  }
  EXPECT_EQ(item_folders(), 0U);
  EXPECT_EQ(read_text(file), "abc");
}

TEST_F(QuarantineItemsTest, AnotherFileSystemFailsWithItsOwnTextWithoutCopying) {
  ScopedTmpfs other(temp());
  if (!other.mounted()) GTEST_SKIP() << "needs root to mount a second file system";
  const auto file = old_temp_file("far.log", "abc");
  auto report = move({file.string()});
  ASSERT_EQ(report.items.size(), 1U);
  EXPECT_EQ(report.items[0].message, "隔离目录与该路径不在同一磁盘上，无法移动");
  EXPECT_EQ(read_text(file), "abc");
  EXPECT_EQ(item_folders(), 0U);
}

TEST_F(QuarantineItemsTest, AFullDiskSaysSoAndLeavesNoRecordAndNoItemFolder) {
  // Everything on one tiny file system whose inodes run out exactly at the record.
  ScopedTmpfs small(dir_.path(), "size=1m,nr_inodes=9");
  if (!small.mounted()) GTEST_SKIP() << "needs root to mount a small file system";
  // Inodes: the root, data/com.corvell.desktop/quarantine (3), its lock file, user-temp and the
  // file (2), and the item folder (1) leave none for the record.
  const auto file = old_temp_file("old.log", "abc");
  ASSERT_TRUE(move({}).items.empty());   // creates the folder and its lock file
  fs::create_directory(dir_ / "spare");  // uses the one inode left over
  auto report = move({file.string()});
  ASSERT_EQ(report.items.size(), 1U);
  EXPECT_EQ(report.items[0].message,
            "磁盘空间已满，无法写入隔离记录：No space left on device (os error 28)");
  EXPECT_EQ(read_text(file), "abc");
  EXPECT_EQ(item_folders(), 0U);
}

TEST_F(QuarantineItemsTest, CommandDecodesItsRequest) {
  const auto file = old_temp_file("c.tmp", "xy");
  auto answer =
      host_.call("quarantine_items", Json{{"request", {{"paths", {file.string()}}, {"x", 1}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["succeeded"], 1);
  EXPECT_EQ((*answer)["reclaimedBytes"], 2);
  EXPECT_EQ(host_.call("quarantine_items", Json::object()).error(),
            "invalid argument `request` of command `quarantine_items`: missing field `request`");
}

}  // namespace
}  // namespace corvell
