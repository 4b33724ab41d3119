// Scan engine cases that need what only Linux gives a test: symbolic links made by the test
// itself (Wine cannot make links from a Windows program), a tmpfs and folder permissions.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "support/scoped_mount.h"
#include "system/scan_engine_fixture.h"

namespace corvell {
namespace {

using testing::days;
using testing::write_text;
namespace fs = std::filesystem;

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

// Linux names differ by letter case: two projects named Proj and proj are two findings with
// two ids, so choosing one on the page never chooses the other.
TEST_F(ScanEngineTest, FindingsWhoseNamesDifferOnlyInCaseKeepTheirOwnIds) {
  project(home_ / "Proj");
  project(home_ / "proj");
  const auto report = scan({home_});
  ASSERT_EQ(report.artifacts.size(), 2U);
  EXPECT_NE(report.artifacts[0].id, report.artifacts[1].id);
  EXPECT_NE(report.artifacts[0].path, report.artifacts[1].path);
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

// A shared temporary folder holds other users' entries and the folders of servers' sockets: the
// scan neither offers nor enters them, however old they are. (Owners and sockets are made by the
// test, as root.)
TEST_F(ScanEngineTest, TheTemporaryFolderOffersOnlyTheUsersOwnIdleEntries) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give entries to another user";
  const fs::path temp = root_ / "user-temp";
  testing::aged_file(temp / "mine.log", "mine", days(20));
  testing::aged_file(temp / "theirs.log", "theirs", days(20));
  ASSERT_EQ(::lchown((temp / "theirs.log").c_str(), 65534, 65534), 0);
  testing::aged_file(temp / "their-build" / "a.o", "object", days(20));
  testing::set_age(temp / "their-build", days(20));
  ASSERT_EQ(::lchown((temp / "their-build").c_str(), 65534, 65534), 0);
  write_text(temp / "their-build" / "web" / "package.json", "{}");  // never entered
  write_text(temp / "their-build" / "web" / "node_modules" / "x.js", "x");
  // An agent's folder: its socket is all it holds that changes.
  fs::create_directories(temp / "agent");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (temp / "agent" / "agent.1").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  testing::aged_file(temp / "agent" / "note", "n", days(20));
  testing::set_age(temp / "agent", days(20));
  testing::aged_file(temp / "mine-build" / "a.o", "object", days(20));
  testing::set_age(temp / "mine-build", days(20));

  const auto report = scan({temp});
  ::close(fd);
  EXPECT_EQ(paths_of(report), (std::vector<std::string>{(temp / "mine-build").string(),
                                                        (temp / "mine.log").string()}));
  // temp, its five entries and the one file read to measure mine-build: nothing below the
  // other user's folder or the agent's
  EXPECT_EQ(report.scannedEntries, 7U);
}

// The desktop trash: an item deleted 30 days ago or more is offered as one finding, never
// entered; a recent one, an item without its info and the info files are neither offered nor
// entered.
TEST_F(ScanEngineTest, TheTrashOffersItsOldItemsWhole) {
  const fs::path data = home_ / ".local" / "share";
  env_.set("HOME", home_.string()).set("XDG_DATA_HOME", data.string());
  const auto old_project = testing::trash_info(data, "old-web", days(40));
  project(old_project);
  const auto recent_project = testing::trash_info(data, "new-web", days(5));
  project(recent_project);
  const auto old_file = testing::trash_info(data, "notes.txt", days(31));
  write_text(old_file, "notes");
  project(data / "Trash" / "files" / "no-info");
  for (const auto& root : {home_, data / "Trash" / "files"}) {
    const auto report = scan({root});
    EXPECT_EQ(paths_of(report), (std::vector<std::string>{old_project.string(), old_file.string()}))
        << root;
    for (const auto& artifact : report.artifacts) {
      EXPECT_EQ(artifact.source, "回收站");
      EXPECT_EQ(artifact.risk, "medium");
      EXPECT_FALSE(artifact.selectedByDefault);
    }
  }
}

// A folder that says what it is by what it holds ("pyvenv.cfg", "CMakeCache.txt") is found by the
// walk whatever it is called: the marker may be a folder or a link to something that exists (not
// a dangling one), the folder may list more entries than the walk reads ahead or lie at the depth
// limit, where it is never entered. Nothing inside a found folder is visited.
TEST_F(ScanEngineTest, FoldersFoundByWhatTheyHold) {
  const fs::path work = home_ / "work";
  write_text(work / "env" / "pyvenv.cfg", "home = /usr/bin");
  write_text(work / "env" / "lib" / "site.py", "x");
  write_text(work / "as-folder" / "pyvenv.cfg" / "inside", "x");
  write_text(root_ / "outside.cfg", "home = /usr/bin");
  write_text(work / "linked" / "data", "x");
  fs::create_symlink(root_ / "outside.cfg", work / "linked" / "pyvenv.cfg");
  write_text(work / "dangling" / "data", "x");
  fs::create_symlink(root_ / "missing.cfg", work / "dangling" / "pyvenv.cfg");
  for (int i = 0; i < 600; ++i) write_text(work / "large" / ("f" + std::to_string(i)), "x");
  write_text(work / "large" / "zz" / "CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=/src");
  fs::path deep = home_;
  for (int depth = 1; depth <= 16; ++depth) deep /= "d" + std::to_string(depth);
  write_text(deep / "CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=/src");

  for (const std::size_t workers : {1U, 4U}) {
    const auto report = run_scan({home_.string()}, quarantine_, nullptr, workers);
    std::map<std::string, std::string> found;
    for (const auto& artifact : report.artifacts) found[artifact.path] = artifact.source;
    EXPECT_EQ(found,
              (std::map<std::string, std::string>{{(work / "env").string(), "Python"},
                                                  {(work / "as-folder").string(), "Python"},
                                                  {(work / "linked").string(), "Python"},
                                                  {(work / "large" / "zz").string(), "CMake"},
                                                  {deep.string(), "CMake"}}));
    // home, work, its five folders, dangling's two entries, large's 601, d1 to d16, and the nine
    // entries of the findings, counted once by their measuring
    EXPECT_EQ(report.scannedEntries, 1U + 1 + 5 + 2 + 601 + 16 + 9);
  }
}

// A folder the user may pass through but not list, holding a marker, is taken as found: it is
// measured (to nothing, so it is not offered) and gives no warning, as a folder of any other rule.
TEST_F(ScanEngineTest, AnUnlistableFolderWithAMarkerGivesNoWarning) {
  ::chmod(root_.path().c_str(), 0755);
  const fs::path closed = home_ / "closed";
  write_text(closed / "pyvenv.cfg", "home = /usr/bin");
  write_text(home_ / "open" / "data", "x");
  ::chmod(closed.c_str(), 0711);
  const auto lines = run_without_privileges([&]() -> std::vector<std::string> {
    if (::access(home_.c_str(), R_OK | X_OK) != 0) return {"unreachable"};
    const auto report = run_scan({home_.string()}, quarantine_, nullptr, 2);
    auto seen = report.warnings;
    for (const auto& artifact : report.artifacts) seen.push_back(artifact.path);
    seen.push_back(std::to_string(report.scannedEntries));
    return seen;
  });
  ::chmod(closed.c_str(), 0755);
  if (lines == std::vector<std::string>{"unreachable"}) {
    GTEST_SKIP() << "the temporary folder is closed to an unprivileged user";
  }
  EXPECT_EQ(lines, std::vector<std::string>{"4"});  // home, closed, open, data
}

}  // namespace
}  // namespace corvell
