/*
 * Runs the scan engine over small trees made on disk and compares its findings, their order,
 * sizes, counts, warnings and JSON text with exact values. The first six tests go through the
 * fixture's scan(), which asks for no progress events. The last two give run_scan a number of
 * workers and a callback, and expect the same result for every number tried. A tree, with its
 * ages, must be complete before it is scanned, since the expected counts take in every entry met
 * on the way.
 */
#include "system/scan_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "system/path_id.h"
#include "system/scan_answer.h"
#include "system/scan_engine_fixture.h"

namespace corvell {
namespace {

using testing::aged_file;
using testing::days;
using testing::ScopedEnv;
using testing::set_age;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST_F(ScanEngineTest, FindsMatchedFoldersWithoutEnteringThemOrGit) {
  project(home_ / "Documents" / "web");
  const auto report = scan({home_ / "Documents"});

  // Ends the test when the count is wrong, so the read of artifacts[0] below never touches an
  // empty list.
  ASSERT_EQ(report.artifacts.size(), 1U);
  const auto& found = report.artifacts[0];
  const fs::path node_modules = home_ / "Documents" / "web" / "node_modules";
  EXPECT_EQ(found.path, node_modules.string());
  EXPECT_EQ(found.id, path_id(found.path));
  EXPECT_EQ(found.name, "node_modules");
  EXPECT_EQ(found.category, "dependencies");
  EXPECT_EQ(found.source, "Node.js");
  EXPECT_EQ(found.risk, "low");
  // Ten bytes of a/index.js, three of b.js and two of the nested package.json; the folder a adds
  // nothing to this sum.
  EXPECT_EQ(found.sizeBytes, 15U);
  EXPECT_EQ(found.itemCount, 4U);  // a, a/index.js, b.js, package.json
  EXPECT_EQ(found.ageDays, 0);
  EXPECT_TRUE(found.modifiedAt.has_value());
  EXPECT_TRUE(found.selectedByDefault);
  // Documents, web, package.json, .git, node_modules, src, src/main.js
  // Documents, web, package.json, .git, node_modules, src, src/main.js, and the 4 measured
  EXPECT_EQ(report.scannedEntries, 11U);
  EXPECT_EQ(report.rootsScanned, 1U);
  EXPECT_EQ(report.totalSizeBytes, 15U);
  EXPECT_TRUE(report.warnings.empty());

  const Json json = report;
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // Key order matters: the keys are gathered as the JSON object holds them, so a field moved,
  // renamed or added fails the test.
  EXPECT_EQ(keys, (std::vector<std::string>{"artifacts", "totalSizeBytes", "rootsScanned",
                                            "scannedEntries", "durationMs", "warnings",
                                            "totalAllocatedBytes", "failure", "unfinishedRoots"}));
  // A scan that ran to its end still writes both keys, one as null and one as an empty array.
  EXPECT_TRUE(json["failure"].is_null());
  EXPECT_EQ(json["unfinishedRoots"], Json::array());
  std::vector<std::string> artifact_keys;
  for (const auto& [key, value] : json["artifacts"][0].items()) artifact_keys.push_back(key);
  EXPECT_EQ(artifact_keys,
            (std::vector<std::string>{"id", "name", "path", "category", "source", "description",
                                      "risk", "riskReason", "sizeBytes", "itemCount", "modifiedAt",
                                      "ageDays", "selectedByDefault", "allocatedBytes", "project"}));
}

TEST_F(ScanEngineTest, AMatchedRootIsOneFindingAndIsNotWalked) {
  write_text(home_ / "AppData" / "Local" / "npm-cache" / "_cacache" / "index", "12345");
  // The root itself matches a rule, so it is measured as one finding. _cacache and index make the
  // two items; the root is in neither count.
  const auto report = scan({home_ / "AppData" / "Local" / "npm-cache"});
  ASSERT_EQ(report.artifacts.size(), 1U);
  EXPECT_EQ(report.artifacts[0].source, "包管理器");
  EXPECT_EQ(report.artifacts[0].itemCount, 2U);
  EXPECT_EQ(report.scannedEntries, 2U);  // read to measure it, though not walked
  EXPECT_EQ(report.rootsScanned, 1U);
}

TEST_F(ScanEngineTest, StopsSixteenLevelsBelowTheRoot) {
  // The root is depth 0 and the loop ends at d15, depth 15. The node_modules placed there is
  // therefore at 16, and the one inside deeper is at 17.
  fs::path at_16 = home_;
  for (int level = 1; level <= 15; ++level) at_16 /= "d" + std::to_string(level);
  fs::path at_17 = at_16 / "deeper";
  write_text(at_16 / "package.json", "{}");
  write_text(at_16 / "node_modules" / "x.js", "x");  // node_modules at depth 16: found
  write_text(at_17 / "package.json", "{}");
  write_text(at_17 / "node_modules" / "x.js", "x");  // depth 17: never classified
  const auto report = scan({home_});
  EXPECT_EQ(paths_of(report), (std::vector<std::string>{(at_16 / "node_modules").string()}));
}

TEST_F(ScanEngineTest, TemporaryItemsNeedAWeekOfAgeAndAreNotEntered) {
  const fs::path temp = root_ / "user-temp";
  aged_file(temp / "old.log", "old", days(8));
  aged_file(temp / "new.log", "new", days(3));
  aged_file(temp / "busy" / "inner.tmp", "busy", days(2));
  // Writing inner.tmp renews the folder's own time, so the folder has to be aged after it. busy
  // itself is ten days old, but its two-day-old file keeps it out of the report.
  set_age(temp / "busy", days(10));
  aged_file(temp / "stale" / "inner.tmp", "stale", days(9));
  set_age(temp / "stale", days(10));
  fs::create_directories(temp / "empty");
  // Old enough at 30 days, but it holds no bytes, so it gives no finding.
  set_age(temp / "empty", days(30));

  const auto report = scan({temp});
  EXPECT_EQ(paths_of(report),
            (std::vector<std::string>{(temp / "stale").string(), (temp / "old.log").string()}));
  // A folder is as old as the newest thing in it: stale was set to 10 days and its file to 9, so 9
  // is reported. It comes before old.log because it is larger, 5 bytes against 3.
  EXPECT_EQ(report.artifacts[0].ageDays, 9);
  EXPECT_EQ(report.artifacts[1].ageDays, 8);
  // temp and its five entries, and the two files read to measure the folders (not entered)
  EXPECT_EQ(report.scannedEntries, 8U);

  // A root inside the temporary folder is walked, never taken whole.
  write_text(temp / "sub" / "web" / "package.json", "{}");
  write_text(temp / "sub" / "web" / "node_modules" / "x.js", "x");
  EXPECT_EQ(paths_of(scan({temp / "sub"})),
            (std::vector<std::string>{(temp / "sub" / "web" / "node_modules").string()}));
}

TEST_F(ScanEngineTest, SortsBySelectionRiskSizeThenLowerCasedPath) {
  const fs::path docs = home_ / "Documents";
  for (const auto* name : {"b", "A", "c", "d", "e", "empty"})
    write_text(docs / name / "package.json", "{}");
  write_text(docs / "b" / "node_modules" / "x", std::string(100, 'x'));
  write_text(docs / "A" / "node_modules" / "x", std::string(100, 'x'));
  write_text(docs / "c" / "node_modules" / "x", std::string(500, 'x'));
  write_text(docs / "d" / "dist" / "x", std::string(1000, 'x'));
  // The marker needs no content: .venv beside this empty file is still found.
  write_text(docs / "e" / "pyproject.toml", "");
  write_text(docs / "e" / ".venv" / "x", std::string(2000, 'x'));
  write_text(docs / "empty" / "node_modules" / "x", "");  // zero bytes: no finding

  const auto report = scan({docs});
  // Selection and risk outrank size: the three node_modules come first with 500, 100 and 100
  // bytes, ahead of .venv with 2000. Equal sizes fall back to the path, which puts A before b.
  EXPECT_EQ(paths_of(report),
            (std::vector<std::string>{
                (docs / "c" / "node_modules").string(), (docs / "A" / "node_modules").string(),
                (docs / "b" / "node_modules").string(), (docs / "e" / ".venv").string(),
                (docs / "d" / "dist").string()}));
  // 500 + 100 + 100 + 2000 + 1000: findings that are not selected by default count in the total
  // too.
  EXPECT_EQ(report.totalSizeBytes, 3700U);
  EXPECT_EQ(report.artifacts[3].risk, "medium");
  EXPECT_FALSE(report.artifacts[3].selectedByDefault);
}

TEST_F(ScanEngineTest, OccupiedBytesCountHardLinksOnceAndSparseFilesAsAllocated) {
  const fs::path web = home_ / "web";
  write_text(web / "package.json", "{}");
  write_text(web / "node_modules" / "a.js", "0123456789");
  fs::create_hard_link(web / "node_modules" / "a.js", web / "node_modules" / "b.js");
  testing::sparse_file(web / "node_modules" / "big.bin", testing::kMiB, days(1));
  const auto occupied = testing::occupied_bytes;

  const auto report = scan({home_});
  ASSERT_EQ(report.artifacts.size(), 1U);
  const auto& found = report.artifacts[0];
  EXPECT_EQ(found.sizeBytes, 20U + testing::kMiB);  // apparent bytes count both links
  // Space on disk is that of the folder itself, of the linked file once, and of the blocks big.bin
  // really has. b.js is left out because it shares the storage of a.js.
  EXPECT_EQ(found.allocatedBytes, occupied(web / "node_modules") +
                                      occupied(web / "node_modules" / "a.js") +
                                      occupied(web / "node_modules" / "big.bin"));
  // Holds only because big.bin is sparse: a fully written file of that length would reach the
  // limit by itself.
  EXPECT_LT(found.allocatedBytes, testing::kMiB);
  EXPECT_EQ(report.totalAllocatedBytes, found.allocatedBytes);
}

// A scan report as text, without its duration, and the events it sent. A walking event's bytes
// are what the threads had counted when it was sent, so they are left out; every other event's
// bytes are kept.
std::pair<std::string, std::vector<std::string>> scan_with_workers(
    const std::vector<std::string>& roots, const fs::path& quarantine, std::size_t workers) {
  // The callback changes events and previous without a lock, so this relies on run_scan never
  // calling it from two threads at once.
  std::vector<std::string> events;
  std::optional<ScanProgress> previous;
  auto report = run_scan(
      roots, quarantine,
      [&](const ScanProgress& progress) {
        Json event(progress);
        // An event is a walking one when it repeats the root and the completed count of the event
        // before it. The first event of a root, and one sent after the count has risen, keep their
        // bytes, so those must agree between runs.
        const bool walking = previous && progress.stage == "正在扫描" &&
                             previous->currentRoot == progress.currentRoot &&
                             previous->completedRoots == progress.completedRoots;
        if (walking) event.erase("scannedBytes");
        events.push_back(json::render_compact(event));
        previous = progress;
      },
      workers);
  report.durationMs = 0;
  // Rendered before the report is moved into scan_answer below, after which its fields can't be
  // relied on.
  auto text = json::render_compact(Json(report));
  // The command's answer is rendered from the records without a tree: the same text.
  EXPECT_EQ(json::render_compact(Json::object({{"result", scan_answer(std::move(report))}})),
            "{\"result\":" + text + "}");
  return {std::move(text), std::move(events)};
}

TEST_F(ScanEngineTest, ReportsAndEventsDoNotDependOnTheNumberOfWorkers) {
  // Enough folders and entries for several walking events, findings met by different threads,
  // names that differ only in letter case, a hard link, temporary items and a deep chain.
  const fs::path docs = home_ / "Documents";
  for (int p = 0; p < 40; ++p) {
    const fs::path project_dir = docs / ("p" + std::to_string(p % 7)) / ("w" + std::to_string(p));
    project(project_dir);
    for (int f = 0; f < 12; ++f) {
      write_text(project_dir / "src" / ("m" + std::to_string(f) + ".js"), std::string(f, 'x'));
      write_text(
          project_dir / "node_modules" / ("d" + std::to_string(f % 3)) / ("f" + std::to_string(f)),
          std::string(p + f, 'y'));
    }
    // Where the file system ignores letter case, this lands in the existing node_modules;
    // elsewhere it makes a second folder. Eight projects get it, p = 0, 5 and so on up to 35.
    if (p % 5 == 0) write_text(project_dir / "NODE_MODULES" / "z.js", std::string(p + 1, 'z'));
    if (p % 4 == 0) write_text(project_dir / "dist" / "bundle.js", std::string(100, 'b'));
  }
  // project() has already made b.js, which the link needs. The shared storage counts once, so the
  // occupied total must not depend on which thread meets which name first.
  fs::create_hard_link(docs / "p0" / "w0" / "node_modules" / "b.js",
                       docs / "p0" / "w0" / "node_modules" / "b-link.js");
  fs::path deep = docs / "deep";
  // deep is at depth 1 and the twenty folders below it end at depth 21, past the sixteen levels a
  // scan goes down.
  for (int level = 0; level < 20; ++level) deep /= "l" + std::to_string(level);
  write_text(deep / "package.json", "{}");
  const fs::path temp = root_ / "user-temp";
  // Ages cycle through 8, 9 and 10 days, all past the week that temporary items need, and sizes
  // run from 1 to 30 bytes, so no two of these tie on size.
  for (int i = 0; i < 30; ++i)
    aged_file(temp / ("t" + std::to_string(i)), std::string(i + 1, 't'), days(8 + i % 3));
  write_text(home_ / "AppData" / "Local" / "npm-cache" / "index", "12345");

  const std::vector<std::string> roots{docs.string(), temp.string(),
                                       (home_ / "AppData" / "Local" / "npm-cache").string(),
                                       (root_ / "missing").string()};
  const auto one = scan_with_workers(roots, quarantine_, 1);
  // Guards the comparisons below, which two empty reports or event lists would also pass.
  EXPECT_GT(one.second.size(), 10U);
  EXPECT_NE(one.first.find("node_modules"), std::string::npos);
  // Eight workers run three times because thread timing can change from one run to the next.
  for (const std::size_t workers : {2, 3, 8, 8, 8}) {
    const auto many = scan_with_workers(roots, quarantine_, workers);
    EXPECT_EQ(many.first, one.first) << workers << " workers";
    EXPECT_EQ(many.second, one.second) << workers << " workers";
  }
}

TEST_F(ScanEngineTest, AFailedWalkKeepsWhatTheRootsBeforeItFound) {
  // Three roots; the walk of the second fails (the probe throws at a file named "boom") after it
  // has met a finding of its own. Nothing of it is reported; the first root's findings and
  // warnings are, with the failure and the roots not finished.
  project(home_ / "first" / "web");
  const fs::path second = home_ / "second";
  project(second / "app");
  for (int i = 0; i < 40; ++i) write_text(second / "app" / "src" / ("m" + std::to_string(i)), "m");
  write_text(second / "app" / "src" / "boom", "x");
  project(home_ / "third" / "web");
  const std::vector<std::string> roots{(home_ / "missing").string(), (home_ / "first").string(),
                                       second.string(), (home_ / "third").string()};
  // run_scan does not let this exception out. It returns a report whose failure text ends with the
  // exception's message, "boom".
  const FileProbe probe = [](std::string_view name) {
    if (name == "boom") throw std::runtime_error("boom");
  };
  for (const std::size_t workers : {1, 4}) {
    std::vector<ScanProgress> events;
    auto report = run_scan(
        roots, quarantine_, [&](const ScanProgress& progress) { events.push_back(progress); },
        workers, probe);
    EXPECT_EQ(paths_of(report),
              (std::vector<std::string>{(home_ / "first" / "web" / "node_modules").string()}))
        << workers;
    EXPECT_EQ(report.totalSizeBytes, 15U);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"目录不存在或无法访问：" + roots[0]}));
    EXPECT_EQ(report.failure, "扫描任务异常终止：task panicked: boom");
    // The root whose walk failed is listed along with the one after it, in the order they were
    // given. The missing root is not: it has its warning instead.
    EXPECT_EQ(report.unfinishedRoots, (std::vector<std::string>{roots[2], roots[3]}));
    // Counts first, second and third, the roots that could be opened, though only the first was
    // finished.
    EXPECT_EQ(report.rootsScanned, 3U);
    // The bar never claims a finished scan.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().stage, "正在汇总结果");

    report.durationMs = 0;
    // The text has to be taken before the report is moved into scan_answer.
    const auto text = json::render_compact(Json(report));
    EXPECT_NE(text.find(R"("failure":"扫描任务异常终止：task panicked: boom","unfinishedRoots":[)"),
              std::string::npos);
    EXPECT_EQ(json::render_compact(Json::object({{"result", scan_answer(std::move(report))}})),
              "{\"result\":" + text + "}");
  }
}

}  // namespace
}  // namespace corvell
