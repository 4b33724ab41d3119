#include "system/scan_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"
#include "system/fixtures.h"
#include "system/path_id.h"
#include "system/scan_answer.h"

namespace corvell {
namespace {

using testing::aged_file;
using testing::days;
using testing::ScopedEnv;
using testing::set_age;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

std::vector<std::string> paths_of(const ScanReport& report) {
  std::vector<std::string> paths;
  for (const auto& artifact : report.artifacts) paths.push_back(artifact.path);
  return paths;
}

class ScanEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    env_.set("TEMP", (root_ / "user-temp").string());
    fs::create_directories(root_ / "user-temp");
  }

  ScanReport scan(const std::vector<fs::path>& roots) {
    std::vector<std::string> texts;
    for (const auto& root : roots) texts.push_back(root.string());
    return run_scan(texts, quarantine_, nullptr);
  }

  // A small project: package.json, .git, node_modules with three entries (13 bytes), src/main.js.
  void project(const fs::path& at) {
    write_text(at / "package.json", "{}");
    write_text(at / ".git" / "HEAD", "ref");
    write_text(at / ".git" / "node_modules" / "x.js", "never visited");
    write_text(at / "node_modules" / "a" / "index.js", "0123456789");
    write_text(at / "node_modules" / "b.js", "abc");
    write_text(at / "node_modules" / "package.json", "{}");  // nested: never entered
    write_text(at / "src" / "main.js", "main");
  }

  TempDir root_;
  fs::path home_ = fs::canonical(root_.path()) / "home";
  fs::path quarantine_ = root_ / "data" / "quarantine";
  ScopedEnv env_;
};

TEST_F(ScanEngineTest, FindsMatchedFoldersWithoutEnteringThemOrGit) {
  project(home_ / "Documents" / "web");
  const auto report = scan({home_ / "Documents"});

  ASSERT_EQ(report.artifacts.size(), 1U);
  const auto& found = report.artifacts[0];
  const fs::path node_modules = home_ / "Documents" / "web" / "node_modules";
  EXPECT_EQ(found.path, node_modules.string());
  EXPECT_EQ(found.id, path_id(found.path));
  EXPECT_EQ(found.name, "node_modules");
  EXPECT_EQ(found.category, "dependencies");
  EXPECT_EQ(found.source, "Node.js");
  EXPECT_EQ(found.risk, "low");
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
  EXPECT_EQ(keys, (std::vector<std::string>{"artifacts", "totalSizeBytes", "rootsScanned",
                                            "scannedEntries", "durationMs", "warnings",
                                            "totalAllocatedBytes"}));
  std::vector<std::string> artifact_keys;
  for (const auto& [key, value] : json["artifacts"][0].items()) artifact_keys.push_back(key);
  EXPECT_EQ(artifact_keys,
            (std::vector<std::string>{"id", "name", "path", "category", "source", "description",
                                      "risk", "riskReason", "sizeBytes", "itemCount", "modifiedAt",
                                      "ageDays", "selectedByDefault", "allocatedBytes"}));
}

TEST_F(ScanEngineTest, ResolvesRootsWithWarningsAndDropsNestedOnes) {
  project(home_ / "Documents" / "web");
  write_text(home_ / "file.txt", "x");
  fs::create_directories(quarantine_);
  fs::create_directory_symlink(home_, root_ / "home-link");

  const auto outer_first = scan({home_, home_ / "Documents", root_ / "home-link"});
  const auto inner_first = scan({home_ / "Documents", home_, home_});
  for (const auto* report : {&outer_first, &inner_first}) {
    EXPECT_EQ(report->rootsScanned, 1U);
    // home, file.txt, then Documents and its 6 entries, and the 4 inside node_modules
    EXPECT_EQ(report->scannedEntries, 13U);
    EXPECT_EQ(paths_of(*report),
              (std::vector<std::string>{(home_ / "Documents" / "web" / "node_modules").string()}));
  }

  const auto warned = scan({root_ / "missing", home_ / "file.txt", fs::path(), quarantine_});
  EXPECT_EQ(warned.rootsScanned, 0U);
  EXPECT_EQ(warned.warnings,
            (std::vector<std::string>{"目录不存在或无法访问：" + (root_ / "missing").string(),
                                      "目录不存在或无法访问：" + (home_ / "file.txt").string(),
                                      "目录不存在或无法访问：",
                                      "已跳过受保护目录：" + fs::canonical(quarantine_).string()}));
}

TEST_F(ScanEngineTest, AMatchedRootIsOneFindingAndIsNotWalked) {
  write_text(home_ / "AppData" / "Local" / "npm-cache" / "_cacache" / "index", "12345");
  const auto report = scan({home_ / "AppData" / "Local" / "npm-cache"});
  ASSERT_EQ(report.artifacts.size(), 1U);
  EXPECT_EQ(report.artifacts[0].source, "包管理器");
  EXPECT_EQ(report.artifacts[0].itemCount, 2U);
  EXPECT_EQ(report.scannedEntries, 2U);  // read to measure it, though not walked
  EXPECT_EQ(report.rootsScanned, 1U);
}

TEST_F(ScanEngineTest, StopsSixteenLevelsBelowTheRoot) {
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

TEST_F(ScanEngineTest, NeverFollowsLinksOrEntersProtectedFolders) {
  project(root_ / "elsewhere");
  fs::create_directories(home_ / "work");
  fs::create_directory_symlink(root_ / "elsewhere", home_ / "work" / "linked-project");
  fs::create_directory_symlink(root_ / "elsewhere" / "node_modules",
                               home_ / "work" / "node_modules");
  write_text(home_ / "work" / "package.json", "{}");
  project(home_ / "work" / "Windows" / "app");
  project(home_ / "work" / "ProgramData" / "app");
  const auto report = scan({home_});
  EXPECT_TRUE(report.artifacts.empty());
  // home, work, the two links, package.json, Windows, ProgramData
  EXPECT_EQ(report.scannedEntries, 7U);
}

TEST_F(ScanEngineTest, TemporaryItemsNeedAWeekOfAgeAndAreNotEntered) {
  const fs::path temp = root_ / "user-temp";
  aged_file(temp / "old.log", "old", days(8));
  aged_file(temp / "new.log", "new", days(3));
  aged_file(temp / "busy" / "inner.tmp", "busy", days(2));
  set_age(temp / "busy", days(10));
  aged_file(temp / "stale" / "inner.tmp", "stale", days(9));
  set_age(temp / "stale", days(10));
  fs::create_directories(temp / "empty");
  set_age(temp / "empty", days(30));

  const auto report = scan({temp});
  EXPECT_EQ(paths_of(report),
            (std::vector<std::string>{(temp / "stale").string(), (temp / "old.log").string()}));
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
  write_text(docs / "e" / "pyproject.toml", "");
  write_text(docs / "e" / ".venv" / "x", std::string(2000, 'x'));
  write_text(docs / "empty" / "node_modules" / "x", "");  // zero bytes: no finding

  const auto report = scan({docs});
  EXPECT_EQ(paths_of(report),
            (std::vector<std::string>{
                (docs / "c" / "node_modules").string(), (docs / "A" / "node_modules").string(),
                (docs / "b" / "node_modules").string(), (docs / "e" / ".venv").string(),
                (docs / "d" / "dist").string()}));
  EXPECT_EQ(report.totalSizeBytes, 3700U);
  EXPECT_EQ(report.artifacts[3].risk, "medium");
  EXPECT_FALSE(report.artifacts[3].selectedByDefault);
}

TEST_F(ScanEngineTest, SumsStopAtTheLargest64BitValue) {
  // tmpfs takes sparse files up to 2^63 - 1 bytes, so three of them overflow a 64-bit sum.
  testing::ScopedTmpfs mount(home_ / "huge");
  if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  constexpr std::uint64_t kHuge = 0x7fffffffffffffffULL;
  for (const auto* name : {"a.img", "b.img", "c.img"}) {
    testing::sparse_file(home_ / "huge" / "old" / name, kHuge, days(100));
  }
  write_text(home_ / "huge" / "web" / "package.json", "{}");
  for (const auto* name : {"a", "b", "c"}) {
    testing::sparse_file(home_ / "huge" / "web" / "node_modules" / name, kHuge, days(1));
  }
  const auto report = scan({home_ / "huge"});
  ASSERT_EQ(report.artifacts.size(), 4U);
  EXPECT_EQ(report.artifacts[0].path, (home_ / "huge" / "web" / "node_modules").string());
  EXPECT_EQ(report.artifacts[0].sizeBytes, UINT64_MAX);
  EXPECT_EQ(report.artifacts[1].sizeBytes, kHuge);
  EXPECT_EQ(report.totalSizeBytes, UINT64_MAX);
}

TEST_F(ScanEngineTest, OccupiedBytesCountHardLinksOnceAndSparseFilesAsAllocated) {
  const fs::path web = home_ / "web";
  write_text(web / "package.json", "{}");
  write_text(web / "node_modules" / "a.js", "0123456789");
  fs::create_hard_link(web / "node_modules" / "a.js", web / "node_modules" / "b.js");
  testing::sparse_file(web / "node_modules" / "big.bin", testing::kMiB, days(1));
  const auto occupied = [](const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
  };

  const auto report = scan({home_});
  ASSERT_EQ(report.artifacts.size(), 1U);
  const auto& found = report.artifacts[0];
  EXPECT_EQ(found.sizeBytes, 20U + testing::kMiB);  // apparent bytes count both links
  EXPECT_EQ(found.allocatedBytes, occupied(web / "node_modules") +
                                      occupied(web / "node_modules" / "a.js") +
                                      occupied(web / "node_modules" / "big.bin"));
  EXPECT_LT(found.allocatedBytes, testing::kMiB);
  EXPECT_EQ(report.totalAllocatedBytes, found.allocatedBytes);
}

// A scan report as text, without its duration, and the events it sent.
std::pair<std::string, std::vector<std::string>> scan_with_workers(
    const std::vector<std::string>& roots, const fs::path& quarantine, std::size_t workers) {
  std::vector<std::string> events;
  auto report = run_scan(
      roots, quarantine,
      [&](const ScanProgress& progress) { events.push_back(json::render_compact(Json(progress))); },
      workers);
  report.durationMs = 0;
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
    if (p % 5 == 0) write_text(project_dir / "NODE_MODULES" / "z.js", std::string(p + 1, 'z'));
    if (p % 4 == 0) write_text(project_dir / "dist" / "bundle.js", std::string(100, 'b'));
  }
  fs::create_hard_link(docs / "p0" / "w0" / "node_modules" / "b.js",
                       docs / "p0" / "w0" / "node_modules" / "b-link.js");
  fs::path deep = docs / "deep";
  for (int level = 0; level < 20; ++level) deep /= "l" + std::to_string(level);
  write_text(deep / "package.json", "{}");
  const fs::path temp = root_ / "user-temp";
  for (int i = 0; i < 30; ++i)
    aged_file(temp / ("t" + std::to_string(i)), std::string(i + 1, 't'), days(8 + i % 3));
  write_text(home_ / "AppData" / "Local" / "npm-cache" / "index", "12345");

  const std::vector<std::string> roots{docs.string(), temp.string(),
                                       (home_ / "AppData" / "Local" / "npm-cache").string(),
                                       (root_ / "missing").string()};
  const auto one = scan_with_workers(roots, quarantine_, 1);
  EXPECT_GT(one.second.size(), 10U);
  EXPECT_NE(one.first.find("node_modules"), std::string::npos);
  for (const std::size_t workers : {2, 3, 8, 8, 8}) {
    const auto many = scan_with_workers(roots, quarantine_, workers);
    EXPECT_EQ(many.first, one.first) << workers << " workers";
    EXPECT_EQ(many.second, one.second) << workers << " workers";
  }
}

// Runs `work` as an unprivileged user when the tests run as root, so that folder permissions
// hold; returns what it returns.
std::vector<std::string> run_without_privileges(
    const std::function<std::vector<std::string>()>& work) {
  if (::geteuid() != 0) return work();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string out;
    for (const auto& line : work()) out += line + "\n";
    const auto written = ::write(pipe_fds[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

TEST_F(ScanEngineTest, WalkErrorsAreCappedAtTwentyWarnings) {
  ::chmod(root_.path().c_str(), 0755);
  const fs::path tree = home_ / "tree";
  for (const auto* name : {"locked1", "locked2", "locked3"}) {
    write_text(tree / name / "secret", "x");
    ::chmod((tree / name).c_str(), 0);
  }
  const auto scan_with_missing = [&](int missing) {
    return run_without_privileges([&]() -> std::vector<std::string> {
      if (::access(tree.c_str(), R_OK | X_OK) != 0) return {"unreachable"};
      std::vector<std::string> paths;
      for (int i = 0; i < missing; ++i)
        paths.push_back((root_ / ("gone" + std::to_string(i))).string());
      paths.push_back(tree.string());
      const auto warnings = run_scan(paths, quarantine_, nullptr, 1).warnings;
      // Warnings come in walk order whatever the number of workers.
      if (run_scan(paths, quarantine_, nullptr, 4).warnings != warnings) return {"differs"};
      return warnings;
    });
  };

  const auto none_missing = scan_with_missing(0);
  if (none_missing == std::vector<std::string>{"unreachable"}) {
    GTEST_SKIP() << "the temporary folder is closed to an unprivileged user";
  }
  ASSERT_EQ(none_missing.size(), 3U);
  EXPECT_EQ(none_missing[0], "部分目录无法读取：IO error for operation on " +
                                 (tree / "locked1").string() + ": Permission denied (os error 13)")
      << none_missing[0];

  const auto nineteen = scan_with_missing(19);
  ASSERT_EQ(nineteen.size(), 20U);
  EXPECT_TRUE(nineteen[18].starts_with("目录不存在或无法访问："));
  EXPECT_TRUE(nineteen[19].starts_with("部分目录无法读取："));

  const auto twenty_five = scan_with_missing(25);
  ASSERT_EQ(twenty_five.size(), 25U);
  EXPECT_TRUE(twenty_five[24].starts_with("目录不存在或无法访问："));
}

}  // namespace
}  // namespace corvell
