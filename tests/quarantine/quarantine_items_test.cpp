/*
 * Exercises moves into the quarantine against real files in a temporary folder, from request to
 * report, disk and record. Each move goes through the fixture's `move`, which calls
 * `quarantine_items` directly, and one test sends the same command as JSON through the host. A
 * test first builds projects or aged temp files, then compares the outcomes in the report with
 * what is left at the original path and what the quarantine folder and `list_quarantine` show. The
 * last checks of a refusal or failure are that the source is still readable and no new item folder
 * remains.
 */
#include "quarantine/quarantine_items.h"

#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include "host/quarantine_commands.h"
#include "platform/path_text.h"
#include "quarantine_items_fixture.h"

namespace corvell {
namespace {

using testing::kRepeated;
using testing::QuarantineItemsTest;
using testing::read_text;
using testing::refused;
using testing::write_text;
namespace fs = std::filesystem;

TEST_F(QuarantineItemsTest, RefusesWhatMustNotMoveSaysWhyAndTouchesNothing) {
  const auto dependencies = project_dependencies(home() / "proj");
  const auto protected_dependencies = project_dependencies(home() / "Windows" / "proj");
  write_text(home() / "Documents" / "recent.txt", "notes");
  // Creates the quarantine folder with a complete project in it before any move, so a refusal here
  // is due to the location and not to a missing path.
  const auto inside = project_dependencies(quarantine() / "stray-project");

  // Pairs each path with the reason that `refused` appends to the fixed text. The path with ".."
  // resolves to the existing `dependencies` folder, yet it must be refused for its form alone. The
  // quarantine folder itself counts as inside the quarantine.
  const std::vector<std::pair<std::string, std::string>> cases{
      {protected_dependencies.string(), "受保护的系统位置"},
      {dir_.path().root_path().string(), "路径层级过浅"},
      {(home() / "missing").string(), "路径不存在"},
      {(home() / "gone" / "node_modules").string(), "路径不存在"},
      {(home() / "Documents" / "recent.txt").string(), "已不再是可清理项"},
      {inside.string(), "位于隔离区内"},
      {quarantine().string(), "位于隔离区内"},
      {"proj/node_modules", "不是完整的绝对路径"},
      {(home() / "proj" / ".." / "proj" / "node_modules").string(), "不是完整的绝对路径"},
  };
  std::vector<std::string> paths;
  for (const auto& [path, reason] : cases) paths.push_back(path);
  auto report = move(paths);
  // Stops the test on a size mismatch, since the loop below indexes the report by the position of
  // the case.
  ASSERT_EQ(report.items.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [path, reason] = cases[i];
    EXPECT_EQ(report.items[i], (OperationOutcome{path, false, refused(reason)})) << path;
  }
  EXPECT_EQ(report.failed, cases.size());
  EXPECT_TRUE(fs::exists(dependencies / "pkg" / "index.js"));
  EXPECT_TRUE(fs::exists(protected_dependencies / "pkg" / "index.js"));
  EXPECT_TRUE(fs::exists(inside / "pkg" / "index.js"));
  EXPECT_EQ(item_folders(), 1U);  // only the stray project placed there by the test
}

TEST_F(QuarantineItemsTest, MovesAFileByRenameAndWritesItsRecordLast) {
  const auto file = old_temp_file("old.log", "abc");
  // Read before the move, because the file no longer exists at this path afterwards.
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
  // The time must be UTC, written as +00:00, with a fraction of exactly 3, 6 or 9 digits or none
  // at all.
  EXPECT_TRUE(std::regex_match(
      entry.quarantinedAt,
      std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << entry.quarantinedAt;
  // The payload is stored under the fixed name "content"; the original name survives only in the
  // record.
  const auto content = quarantine() / entry.id / "content";
  EXPECT_EQ(read_text(content), "abc");
  EXPECT_EQ(fs::status(content).permissions(), before);
}

TEST_F(QuarantineItemsTest, EveryPathGetsAnOutcomeInRequestOrder) {
  const auto dependencies = project_dependencies(home() / "proj");
  const auto file = old_temp_file("a.tmp", "12345");
  std::string upper = dependencies.string();
  // "node_modules" has 12 characters and ends the path, so this changes the case of the last
  // component only.
  upper.replace(upper.size() - 12, 12, "NODE_MODULES");

  // Names that differ in case are different entries on Linux (the upper-case one does not exist)
  // and one entry named again on Windows.
  const std::string upper_outcome =
      platform::names_differ_by_case() ? refused("路径不存在") : kRepeated;
  auto report = move({dependencies.string(), upper, (home() / "missing").string(), file.string(),
                      dependencies.string() + "/", file.string()});
  ASSERT_EQ(report.items.size(), 6U);
  EXPECT_TRUE(report.items[0].success);
  EXPECT_EQ(report.items[1], (OperationOutcome{upper, false, upper_outcome}));
  EXPECT_EQ(report.items[2],
            (OperationOutcome{(home() / "missing").string(), false, refused("路径不存在")}));
  EXPECT_TRUE(report.items[3].success);
  // Checked in the same batch as the first path, and moved away by it before its own turn.
  EXPECT_EQ(report.items[4], (OperationOutcome{dependencies.string() + "/", false,
                                               refused("路径在检查后发生了变化")}));
  // An exact repeat gets the plain repeated message without the refusal prefix. The trailing
  // separator above is not treated as a repeat, so that path passes the first check and fails
  // later with a different reason.
  EXPECT_EQ(report.items[5], (OperationOutcome{file.string(), false, kRepeated}));
  EXPECT_EQ(report.succeeded, 2U);
  EXPECT_EQ(report.failed, 4U);
  // "module.exports = 1;\n" is 20 bytes and "12345" is 5. The project's package.json lies beside
  // node_modules, stays behind and is not counted.
  EXPECT_EQ(report.reclaimedBytes, 20U + 5U);  // index.js and the temp file

  auto listed = list_quarantine(host_.host());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2U);
  for (const auto& entry : *listed) {
    if (entry.category == "dependencies") {
      EXPECT_EQ(entry.name, "node_modules");
      // The moved folder itself is not counted, while a moved single file counts as 1.
      EXPECT_EQ(entry.itemCount, 2U);  // pkg and index.js
      EXPECT_EQ(read_text(quarantine() / entry.id / "content" / "pkg" / "index.js"),
                "module.exports = 1;\n");
    }
  }
}

TEST_F(QuarantineItemsTest, TheRecordKeepsTheProjectAndItsRebuildCommandAfterItsOwnMembers) {
  const auto dependencies = project_dependencies(home() / "shop");
  // Replaces the "{}" written by the fixture, so the project has a name different from its folder
  // "shop". With the lock file below, the expected rebuild command is "npm ci".
  write_text(home() / "shop" / "package.json", R"({"name":"shop-web"})");
  write_text(home() / "shop" / "package-lock.json", "{}");
  const auto file = old_temp_file("b.tmp", "12345");
  auto report = move({dependencies.string(), file.string()});
  ASSERT_EQ(report.succeeded, 2U);

  auto listed = list_quarantine(host_.host());
  ASSERT_TRUE(listed && listed->size() == 2U);
  for (const auto& entry : *listed) {
    SCOPED_TRACE(entry.name);
    // Parses the file itself, because the decoded entry cannot show which members were written or
    // in what order.
    const auto manifest = json::parse_strict(read_text(quarantine() / entry.id / "manifest.json"));
    ASSERT_TRUE(manifest);
    std::vector<std::string> keys;
    for (const auto& [key, value] : manifest->items()) keys.push_back(key);
    std::vector<std::string> expected{"id",        "name",      "originalPath",  "category",
                                      "sizeBytes", "itemCount", "quarantinedAt", "allocatedBytes"};
    if (entry.category != "dependencies") {
      // An item of no project keeps the record as it was.
      EXPECT_EQ(keys, expected);
      EXPECT_FALSE(entry.project);
      continue;
    }
    // The project comes after all other members, so a record with one differs from a record
    // without one only at its end.
    expected.push_back("project");
    EXPECT_EQ(keys, expected);
    ASSERT_TRUE(entry.project);
    EXPECT_EQ(entry.project->name, "shop-web");
    EXPECT_EQ(entry.project->kind, "node");
    EXPECT_EQ(entry.project->rebuild, "npm ci");
    // The record holds the resolved path of the project, so the expected value is resolved too and
    // the test holds even if the temporary folder is reached through a link.
    EXPECT_EQ(entry.project->path, platform::path_text(fs::canonical(home() / "shop")));
  }
}

// This record lacks `allocatedBytes` as well as `project`, so decoding must accept the absence of
// both.
TEST_F(QuarantineItemsTest, ARecordWithoutProjectReadsAsBefore) {
  const auto record = json::parse_strict(R"({"id":"x","name":"n","originalPath":"/a/n",
      "category":"build","sizeBytes":1,"itemCount":1,"quarantinedAt":"2024-01-01T00:00:00+00:00"})");
  ASSERT_TRUE(record);
  auto entry = json::decode<QuarantineEntry>(*record);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->project);
}

// A file another program keeps from being moved (on Linux: a folder or file that refuses it).
TEST_F(QuarantineItemsTest, AFailedRenameLeavesThePathAndNoItemFolder) {
  const auto file = old_temp_file("held.log", "abc");
  OperationReport report;
  std::string cause;
  std::string prefix;
  {
    // The block lives only within these braces, so the file is read back after it has ended. The
    // cause and prefix are copied out because the checks run after that point.
    testing::MoveBlock block(file);
    if (!block.active()) GTEST_SKIP() << "cannot keep a file from being moved here";
    cause = block.error_text();
    // The expected text depends on how the block works: a refusal by rights is reported as missing
    // permission, any other as a file possibly in use.
    prefix =
        block.refuses_by_rights() ? "移动失败（没有权限）：" : "移动失败（文件可能正被占用）：";
    report = move({file.string()});
  }
  ASSERT_EQ(report.items.size(), 1U);
  EXPECT_EQ(report.items[0].message, prefix + cause);
  EXPECT_EQ(item_folders(), 0U);
  EXPECT_EQ(read_text(file), "abc");
}

// The unknown member "x" in the request must be ignored. A call without `request` must fail with
// an error that names the argument, the command and the missing field.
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
