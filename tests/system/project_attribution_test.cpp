/*
 * Checks how a rebuildable folder is tied to the project it belongs to: the project's path, name,
 * kind, rebuild command and last activity. Some tests build a tree and read the project from a
 * full scan report, which also shows its effect on the risk reason. Others call ProjectResolver
 * directly with the finding's path, category and type, which leaves the scan out of the picture.
 * Tests about activity write all files first and set their ages afterwards, because writing would
 * renew the times.
 */
#include "system/project_attribution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/time_text.h"
#include "system/scan_engine_fixture.h"

namespace corvell {
namespace {

using testing::days;
using testing::set_age;
using testing::write_text;
namespace fs = std::filesystem;

// A commit time in the reflog's own form, and the same moment as the report writes it.
constexpr const char* kCommitLine =
    "0000000000000000000000000000000000000000 1111111111111111111111111111111111111111 "
    "A U Thor <a@example.org> 1700000000 +0200\tcommit (initial): first\n";
// 1700000000 seconds after the epoch is 22:13:20 UTC on 14 November 2023. The +0200 behind it only
// names the committer's zone and must not shift the result.
constexpr const char* kCommitTime = "2023-11-14T22:13:20+00:00";

// Every entry below `folder` last written `age` ago.
void age_tree(const fs::path& folder, std::chrono::seconds age) {
  // `folder` itself is not touched and keeps its fresh time; only what lies below it is aged.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) set_age(entry.path(), age);
}

// Returns a pointer into `report`, which must outlive it, or null if there is no finding at that
// path. Paths are compared as text, so the spelling has to match the scan's.
const ScanArtifact* finding_at(const ScanReport& report, const fs::path& path) {
  for (const auto& artifact : report.artifacts) {
    if (artifact.path == path.string()) return &artifact;
  }
  return nullptr;
}

// One project to build and what the scan should say about it. `label` also becomes the project's
// folder name, so it must be unique in the table.
struct KindCase {
  const char* label;
  std::vector<std::pair<const char*, const char*>> files;  // relative path, content
  const char* finding;                                     // the rebuildable folder
  const char* name;
  const char* kind;
  // Empty where no command is expected. That is separate from `unlocked`: php and ruby have no
  // command, yet the missing-lock reason must not appear for them.
  std::optional<std::string> rebuild;
  bool unlocked;
};

class ProjectAttributionTest : public ScanEngineTest {};

TEST_F(ProjectAttributionTest, EachKindIsNamedByItsMarkerAndRebuiltFromItsLockFile) {
  // Some markers hold more than one candidate name. Cargo.toml has a `name` under [workspace]
  // before the one under [package], and pom.xml gives its parent's artifactId first, so taking the
  // first match would yield `no` and `base` where `crab` and `orders` are expected. For
  // requirements.txt and the Gemfile the expected name is that of the folder, and for the .csproj
  // it is the file name without its extension.
  const std::vector<KindCase> cases{
      {"npm",
       {{"package.json", R"({"name":"web-app"})"}, {"package-lock.json", "{}"}},
       "node_modules",
       "web-app",
       "node",
       "npm ci",
       false},
      {"pnpm",
       {{"package.json", R"({"name":"p"})"}, {"pnpm-lock.yaml", "x"}},
       "node_modules",
       "p",
       "node",
       "pnpm install --frozen-lockfile",
       false},
      {"yarn",
       {{"package.json", R"({"name":"y"})"}, {"yarn.lock", "x"}},
       "node_modules",
       "y",
       "node",
       "yarn install --frozen-lockfile",
       false},
      {"bun",
       {{"package.json", R"({"name":"b"})"}, {"bun.lockb", "x"}},
       "node_modules",
       "b",
       "node",
       "bun install",
       false},
      {"node-unlocked",
       {{"package.json", R"({"name":"loose"})"}},
       "node_modules",
       "loose",
       "node",
       std::nullopt,
       true},
      {"rust",
       {{"Cargo.toml", "[workspace]\nname = \"no\"\n[package]\nname = \"crab\"\n"},
        {"Cargo.lock", "x"}},
       "target",
       "crab",
       "rust",
       "cargo build",
       false},
      {"uv",
       {{"pyproject.toml", "[project]\nname = 'snake'\n"}, {"uv.lock", "x"}},
       ".venv",
       "snake",
       "python",
       "uv sync",
       false},
      {"poetry",
       {{"pyproject.toml", "[tool.poetry]\nname = \"verse\"\n"}, {"poetry.lock", "x"}},
       ".venv",
       "verse",
       "python",
       "poetry install",
       false},
      {"requirements",
       {{"requirements.txt", "requests==2.0\n"}},
       "venv",
       "requirements",
       "python",
       "pip install -r requirements.txt",
       false},
      {"python-unlocked",
       {{"pyproject.toml", "[project]\nname = \"open\"\n"}},
       ".venv",
       "open",
       "python",
       std::nullopt,
       true},
      {"dotnet",
       {{"Shop.Api.csproj", "<Project/>"}},
       "obj",
       "Shop.Api",
       "dotnet",
       "dotnet restore",
       false},
      {"go",
       {{"go.mod", "module example.com/tool\n\ngo 1.22\n"}},
       "dist",
       "example.com/tool",
       "go",
       "go build ./...",
       false},
      {"maven",
       {{"pom.xml",
         "<project><parent><artifactId>base</artifactId></parent>"
         "<artifactId>orders</artifactId></project>"},
        {".git/HEAD", "ref"}},
       "out",
       "orders",
       "java",
       "mvn package",
       false},
      {"cmake",
       {{"CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(engine CXX)\n"},
        {"build/CMakeCache.txt", "x"}},
       "build",
       "engine",
       "cmake",
       "cmake --build",
       false},
      {"php",
       {{"composer.json", R"({"name":"acme/site"})"}},
       "dist",
       "acme/site",
       "php",
       std::nullopt,
       false},
      {"ruby", {{"Gemfile", "source 'x'"}}, "coverage", "ruby", "ruby", std::nullopt, false},
  };
  const fs::path code = home_ / "code";
  for (const auto& kind : cases) {
    const fs::path at = code / kind.label;
    for (const auto& [file, content] : kind.files) write_text(at / file, content);
    write_text(at / kind.finding / "payload.bin", "12345");
  }
  // One scan covers all the projects side by side, so a marker or lock file must not affect the
  // neighbouring folders.
  const auto report = scan({code});
  for (const auto& kind : cases) {
    SCOPED_TRACE(kind.label);
    const auto* found = finding_at(report, code / kind.label / kind.finding);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->project);
    EXPECT_EQ(found->project->path, (code / kind.label).string());
    EXPECT_EQ(found->project->name, kind.name);
    EXPECT_EQ(found->project->kind, kind.kind);
    EXPECT_EQ(found->project->rebuild, kind.rebuild);
    EXPECT_TRUE(found->project->lastActivityAt);
    EXPECT_EQ(found->riskReason.ends_with(kNoLockReason), kind.unlocked) << found->riskReason;
  }
}

TEST_F(ProjectAttributionTest, CachesAndDownloadsBelongToNoProject) {
  // A home holding a package.json of its own: its caches are still no project's.
  write_text(home_ / "package.json", R"({"name":"home"})");
  write_text(home_ / "AppData" / "Local" / "npm-cache" / "index", "12345");
  testing::sparse_file(home_ / "Downloads" / "setup.exe", 200 * testing::kMiB, days(40));
  const auto report = scan({home_});
  ASSERT_EQ(report.artifacts.size(), 2U);
  for (const auto& artifact : report.artifacts) EXPECT_FALSE(artifact.project) << artifact.path;
  EXPECT_TRUE(Json(report.artifacts[0])["project"].is_null());
}

TEST_F(ProjectAttributionTest, InAMonorepoTheNearestPackageWinsAndTheWorkspaceLockCounts) {
  const fs::path mono = home_ / "mono";
  write_text(mono / "package.json", R"({"name":"mono","workspaces":["packages/*"]})");
  write_text(mono / "pnpm-lock.yaml", "lockfileVersion: 9");
  write_text(mono / ".git" / "logs" / "HEAD", kCommitLine);
  write_text(mono / "node_modules" / "a.js", "12345");
  // This package has no lock file of its own. Its rebuild command can only come from the
  // pnpm-lock.yaml two folders up.
  write_text(mono / "packages" / "ui" / "package.json", R"({"name":"@mono/ui"})");
  write_text(mono / "packages" / "ui" / "src" / "button.tsx", "x");
  write_text(mono / "packages" / "ui" / "node_modules" / "b.js", "12345");
  // 5000 days is over 13 years, which puts the file times before the 2023 commit. The reflog's own
  // file time is aged too, so kCommitTime has to come from the text inside it.
  age_tree(mono, days(5000));

  const auto report = scan({home_});
  const auto* root = finding_at(report, mono / "node_modules");
  const auto* package = finding_at(report, mono / "packages" / "ui" / "node_modules");
  ASSERT_TRUE(root && package);
  ASSERT_TRUE(root->project && package->project);
  EXPECT_EQ(root->project->name, "mono");
  EXPECT_EQ(root->project->path, mono.string());
  EXPECT_EQ(package->project->name, "@mono/ui");
  EXPECT_EQ(package->project->path, (mono / "packages" / "ui").string());
  EXPECT_EQ(package->project->rebuild, "pnpm install --frozen-lockfile");
  // The package's repository is the workspace's.
  EXPECT_EQ(package->project->lastActivityAt, kCommitTime);
  EXPECT_FALSE(package->riskReason.ends_with(kNoLockReason));
}

TEST_F(ProjectAttributionTest, LastActivityIsTheNewestOfTheRepositoryAndTheOwnFiles) {
  const auto old = days(5000);
  struct GitCase {
    const char* label;
    std::vector<std::pair<const char*, const char*>> git;  // below .git
    bool git_newest;  // the repository's time should win over the files'
  };
  // The `files` row shows that .git/HEAD does not count: it is set to 10 days old below, yet the
  // source file from 4000 days ago is expected to win.
  const std::vector<GitCase> cases{
      {"reflog", {{"logs/HEAD", kCommitLine}, {"index", "x"}}, true},
      {"ref", {{"refs/heads/main", "abc"}}, true},
      {"packed", {{"packed-refs", "abc refs/heads/main"}}, true},
      {"index", {{"index", "x"}}, true},
      {"files", {{"HEAD", "ref"}}, false},
  };
  ProjectResolver resolver;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    const fs::path at = home_ / item.label;
    write_text(at / "package.json", "{}");
    write_text(at / "src" / "index.js", "x");
    write_text(at / "node_modules" / "fresh.js", "written just now, yet no work on the project");
    for (const auto& [file, content] : item.git) write_text(at / ".git" / file, content);
    age_tree(at, old);
    // This is the newest file in the tree, but it lies in the rebuildable folder; if it counted,
    // each row would report the current time.
    set_age(at / "node_modules" / "fresh.js", std::chrono::seconds(0));
    set_age(at / "src" / "index.js", days(4000));
    // The reflog row keeps its git files at 5000 days, older than src/index.js at 4000, so file
    // times alone could not give the commit time. `label` is a char pointer, hence the
    // std::string: a plain == would compare addresses.
    if (item.label != std::string("reflog")) {
      for (const auto& [file, content] : item.git) set_age(at / ".git" / file, days(10));
    }
    const auto project = resolver.resolve(at / "node_modules", "dependencies", "Node.js").project;
    ASSERT_TRUE(project);
    // The expected time is read back from the file and not worked out from its age, since set_age
    // takes the current time at each call and the file system may store it more coarsely.
    const auto expected =
        item.label == std::string("reflog") ? std::string(kCommitTime)
        : item.git_newest
            ? rfc3339_utc(platform::metadata(at / ".git" / item.git[0].first)->modified.value())
            : rfc3339_utc(platform::metadata(at / "src" / "index.js")->modified.value());
    EXPECT_EQ(project->lastActivityAt, expected);
  }
}

TEST_F(ProjectAttributionTest, TheLookForTheNewestFileStopsAtItsBound) {
  const fs::path at = home_ / "big";
  write_text(at / "package.json", "{}");
  for (int i = 0; i < 5; ++i) write_text(at / ("f" + std::to_string(i)), "x");
  write_text(at / "zz" / "deep" / "newest.txt", "x");
  age_tree(at, days(100));
  set_age(at / "zz" / "deep" / "newest.txt", days(1));

  // With a bound of 3 the look ends before it gets to newest.txt, two folders down, but still
  // reports the newest time seen so far. The node_modules asked about does not exist; the path is
  // enough to find the project.
  ProjectResolver bounded(3);
  const auto seen = bounded.resolve(at / "node_modules", "dependencies", "Node.js").project;
  ASSERT_TRUE(seen && seen->lastActivityAt);
  ProjectResolver whole;
  const auto all = whole.resolve(at / "node_modules", "dependencies", "Node.js").project;
  ASSERT_TRUE(all && all->lastActivityAt);
  // Both times are UTC texts of one fixed form, so comparing them as strings orders them by time.
  EXPECT_LT(*seen->lastActivityAt, *all->lastActivityAt);
  EXPECT_EQ(*all->lastActivityAt,
            rfc3339_utc(platform::metadata(at / "zz" / "deep" / "newest.txt")->modified.value()));
}

TEST_F(ProjectAttributionTest, AMarkerThatCannotBeReadLeavesTheFolderName) {
  // Not JSON, and a folder where a file should be: the project is still known by its folder.
  write_text(home_ / "broken" / "package.json", "{ not json");
  write_text(home_ / "broken" / "package-lock.json", "{}");
  write_text(home_ / "folder" / "Cargo.toml" / "inside", "x");
  ProjectResolver resolver;
  const auto broken =
      resolver.resolve(home_ / "broken" / "node_modules", "dependencies", "Node.js").project;
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->name, "broken");
  EXPECT_EQ(broken->kind, "node");
  // The command follows from package-lock.json being present, so it survives a package.json that
  // cannot be parsed.
  EXPECT_EQ(broken->rebuild, "npm ci");
  const auto folder =
      resolver.resolve(home_ / "folder" / "target", "build", "Rust / Tauri").project;
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->name, "folder");
  EXPECT_EQ(folder->kind, "rust");
}

TEST_F(ProjectAttributionTest, AFolderWithSeveralMarkersTakesTheFindingsOwnKind) {
  const fs::path at = home_ / "tauri-app";
  write_text(at / "package.json", R"({"name":"desk"})");
  write_text(at / "yarn.lock", "x");
  write_text(at / "Cargo.toml", "[package]\nname = \"desk-core\"\n");
  ProjectResolver resolver;
  // One resolver gets two findings from the same folder, and the finding's type decides which
  // marker is read. An answer remembered by folder alone would make the second call return `desk`
  // instead of `desk-core`.
  const auto node = resolver.resolve(at / "node_modules", "dependencies", "Node.js").project;
  const auto rust = resolver.resolve(at / "target", "build", "Rust / Tauri").project;
  ASSERT_TRUE(node && rust);
  EXPECT_EQ(node->kind, "node");
  EXPECT_EQ(node->name, "desk");
  EXPECT_EQ(node->rebuild, "yarn install --frozen-lockfile");
  EXPECT_EQ(rust->kind, "rust");
  EXPECT_EQ(rust->name, "desk-core");
  // There is no Cargo.lock here: the Rust command is expected without one.
  EXPECT_EQ(rust->rebuild, "cargo build");
}

TEST_F(ProjectAttributionTest, TheScanWithoutProjectsLeavesThemOut) {
  project(home_ / "web");
  // The final `false` turns the project lookup off; the finding itself must still be reported.
  const auto report = run_scan({home_.string()}, quarantine_, nullptr, 0, {}, false);
  ASSERT_EQ(report.artifacts.size(), 1U);
  EXPECT_FALSE(report.artifacts[0].project);
  EXPECT_EQ(report.artifacts[0].riskReason, "保留 package.json 与锁文件即可重建");
}

}  // namespace
}  // namespace corvell
