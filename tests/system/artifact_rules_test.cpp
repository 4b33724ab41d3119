/*
 * Checks which cleanup rule, if any, a path falls under, and which paths are protected from
 * cleaning. Most tests are tables that pair a path with the source text expected from
 * classify_directory or classify_file, with "no match" standing for an empty answer. Rules that
 * look only at the path are asked about folders that do not exist, while rules on markers, size or
 * age need their fixtures on disk before the table runs. The layout is often passed explicitly, so
 * one run covers the Windows and the Linux rules on either system.
 */
#include "system/artifact_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/home_layout.h"
#include "platform/path_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/fixtures.h"
#include "system/path_comparison.h"

namespace corvell {
namespace {

using testing::days;
using testing::kGiB;
using testing::kMiB;
using testing::ScopedEnv;
using testing::set_age;
using testing::sparse_file;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Fixtures live a few folders deep, so marker lookups never climb out of the temporary folder.
class ArtifactRulesTest : public ::testing::Test {
 protected:
  // TEMP has to point at temp_ before anything is classified. temp_ lies beside base_, not above
  // it, so fixtures under base_ stay clear of the temporary rule, which wins over the name rules.
  void SetUp() override {
    fs::create_directories(base_);
    fs::create_directories(temp_);
    env_.set("TEMP", temp_.string());
  }

  // A path below the fixture's base from UTF-8 text written with "/".
  fs::path at(const std::string& relative) const {
    // Only builds the path and leaves the disk alone; `dir` is the variant that also makes the
    // folder.
    return base_ / platform::path_from_text(relative);
  }
  fs::path dir(const std::string& relative) {
    fs::create_directories(at(relative));
    return at(relative);
  }
  void touch(const std::string& relative) { write_text(at(relative), "x"); }

  // Must be declared before base_ and temp_, whose initialisers use it. Members are destroyed in
  // reverse, so env_ goes while the folder still exists.
  TempDir root_;
  // The depth leaves room for the climb: from bare/node_modules the search starts in bare and
  // three levels further up is c, still inside root_.
  fs::path base_ = root_ / "a" / "b" / "c" / "d" / "e";
  fs::path temp_ = root_ / "user-temp";
  ScopedEnv env_;
};

constexpr auto kWindows = platform::HomeLayout::windows;
constexpr auto kLinux = platform::HomeLayout::freedesktop;

// Turns an empty answer into text, so a table can expect a refusal the same way as a source, and a
// failure prints both sides without dereferencing an empty optional.
std::string source_of(const std::optional<RuleMatch>& match) {
  return match ? std::string(match->source) : "no match";
}

TEST_F(ArtifactRulesTest, LocationRulesWorkOnTheComparisonForm) {
  struct Case {
    std::string path;
    std::string source;
  };
  const std::vector<Case> cases{
      {"Users/a/AppData/Local/npm-cache", "包管理器"},
      {"Users/a/APPDATA/LOCAL/NPM-Cache", "包管理器"},
      {"Users/a/AppData/Local/npm-cache-old", "no match"},
      // One name on Linux, where "\\" separates nothing.
      {"C:\\Users\\a\\AppData\\Local\\pnpm\\store",
       platform::is_path_separator(platform::NativeChar('\\')) ? "包管理器" : "no match"},
      {"home/.cargo/registry/cache", "包管理器"},
      {"home/.cache/pip", "包管理器"},
      {"Users/a/AppData/Local/CrashDumps", "Windows 崩溃转储"},
      {"Users/a/Documents/CrashDumps", "no match"},
      {"Local/Google/Chrome/User Data/Default/Code Cache", "浏览器缓存"},
      {"Local/Google/Chrome/User Data/Default/Cache/Cache_Data", "浏览器缓存"},
      {"Roaming/Mozilla/Firefox/Profiles/x/cache2", "浏览器缓存"},
      {"Roaming/Code/Code Cache", "no match"},
      {"Roaming/Code/CachedData", "AI 编辑器"},
      {"Roaming/Cursor/GPUCache", "AI 编辑器"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(source_of(classify_directory(at(test.path), kWindows)), test.source) << test.path;
  }
  EXPECT_EQ(classify_directory(base_ / "AppData/Local/npm-cache", kWindows)->category,
            "tool-cache");
}

TEST_F(ArtifactRulesTest, NameRulesNeedTheirMarkers) {
  touch("web/package.json");
  dir("web/node_modules");
  // The counterpart of web/node_modules without a package.json: the folder's name alone must not
  // be enough.
  dir("bare/node_modules");
  // Counting up from z, the parent of node_modules, gives y, x, deep: three steps, so .git is
  // found. With w in between it takes four and the search has stopped.
  touch("deep/.git/HEAD");
  dir("deep/x/y/z/node_modules");    // .git three levels above the parent
  dir("deep/x/y/z/w/node_modules");  // four levels: too far
  touch("rs/Cargo.toml");
  dir("rs/target");
  dir("rs/crate/target");  // Cargo.toml two levels up is still close enough for target
  // No Cargo.toml here or in the folders above, so `target` is taken for an ordinary folder name.
  dir("plain/target");
  touch("py/pyproject.toml");
  dir("py/.venv");
  touch("py2/Pipfile");
  dir("py2/venv");
  dir("py2/__pycache__");  // Pipfile is no project marker
  dir("py/__pycache__");
  dir("web/.next");
  dir("web/.svelte-\u212Ait");  // KELVIN SIGN lower-cases to k
  dir("web/coverage");
  dir("web/dist");
  dir("web/src");
  // Together with the caps folder this separates two comparisons: the folder name ignores case, so
  // Bin matches, while the project file's extension does not, so App.CSPROJ is no marker and
  // caps/bin stays unmatched.
  touch("net/App.csproj");
  dir("net/Bin");
  dir("net/obj");
  touch("caps/App.CSPROJ");
  dir("caps/bin");

  struct Case {
    std::string path;
    std::string source;
  };
  // web/src is the control: it lies beside the same package.json as dist and coverage, so a marker
  // alone does not make a folder an artifact.
  const std::vector<Case> cases{
      {"web/node_modules", "Node.js"},
      {"bare/node_modules", "no match"},
      {"deep/x/y/z/node_modules", "Node.js"},
      {"deep/x/y/z/w/node_modules", "no match"},
      {"rs/target", "Rust / Tauri"},
      {"rs/crate/target", "Rust / Tauri"},
      {"plain/target", "no match"},
      {"py/.venv", "Python"},
      {"py2/venv", "Python"},
      {"py2/__pycache__", "no match"},
      {"py/__pycache__", "Python"},
      {"web/.next", "Web 工具链"},
      {"web/.svelte-\u212Ait", "Web 工具链"},
      {"web/coverage", "测试工具"},
      {"web/dist", "项目构建"},
      {"web/src", "no match"},
      {"net/Bin", ".NET"},
      {"net/obj", ".NET"},
      {"caps/bin", "no match"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(source_of(classify_directory(at(test.path), kWindows)), test.source) << test.path;
  }
  // The category follows the folder, not the marker: one pyproject.toml stands behind both the
  // environment and the build answer.
  EXPECT_EQ(classify_directory(base_ / "py/.venv", kWindows)->category, "environment");
  EXPECT_EQ(classify_directory(base_ / "py/__pycache__", kWindows)->category, "build");
  EXPECT_FALSE(classify_directory(base_ / "web/dist", kWindows)->selectedByDefault);
}

TEST_F(ArtifactRulesTest, TheTemporaryRuleWinsOverTheNameRules) {
  // Without this marker the name rule could not apply to either node_modules folder, and the first
  // check would not show which rule wins.
  write_text(temp_ / "package.json", "{}");
  fs::create_directories(temp_ / "node_modules");
  fs::create_directories(temp_ / "inner" / "node_modules");
  EXPECT_EQ(source_of(classify_directory(temp_ / "node_modules")), "系统临时文件");
  // The temporary rule for folders takes direct children of the temporary folder only. This one is
  // a level deeper, so the name rule decides and finds package.json one step above inner.
  EXPECT_EQ(source_of(classify_directory(temp_ / "inner" / "node_modules")), "Node.js");
  EXPECT_TRUE(is_in_user_temp(temp_ / "anything"));
  // The temporary folder is not inside itself, so it cannot be offered for cleaning as a whole.
  EXPECT_FALSE(is_in_user_temp(temp_));
  // The usual Windows location is recognised by its spelling, even though TEMP points elsewhere in
  // this test.
  EXPECT_TRUE(is_in_user_temp(fs::path("/x/Users/a/AppData/Local/Temp/file")));
}

TEST_F(ArtifactRulesTest, FileRulesByPlaceSizeAndAge) {
  // The files stand on both sides of each limit. At 40 days 150 MiB matches and 99 MiB does not;
  // at 150 MiB 40 days matches and 20 does not. notes.txt passes both limits and fails on its
  // kind.
  sparse_file(base_ / "Downloads/setup.exe", 150 * kMiB, days(40));
  sparse_file(base_ / "Downloads/new.exe", 150 * kMiB, days(20));
  sparse_file(base_ / "Downloads/SETUP2.EXE", 150 * kMiB, days(40));
  sparse_file(base_ / "Downloads/small.zip", 99 * kMiB, days(40));
  sparse_file(base_ / "Downloads/notes.txt", 150 * kMiB, days(40));
  // The same size and age give different sources by place and kind: disk.iso is a download in
  // Downloads but a personal file in Videos, and movie.mkv is a personal file even in Downloads.
  sparse_file(base_ / "Downloads/disk.iso", 2 * kGiB, days(100));
  sparse_file(base_ / "Downloads/movie.mkv", 2 * kGiB, days(100));
  sparse_file(base_ / "Videos/disk.iso", 2 * kGiB, days(100));
  sparse_file(base_ / "Videos/recent.mkv", 2 * kGiB, days(80));
  // A negative age puts the last write in the future. It must count as not old; a difference taken
  // without its sign could wrap round to a huge age.
  sparse_file(base_ / "Videos/future.mkv", 2 * kGiB, -days(2));
  // Temporary files hold a single byte here, so only age decides: 8 days is enough and 3 is not.
  // The log dated 30 days ahead would pass if the sign of its age were dropped.
  testing::aged_file(temp_ / "old.log", "x", days(8));
  testing::aged_file(temp_ / "fresh.log", "x", days(3));
  testing::aged_file(temp_ / "future.log", "x", -days(30));

  struct Case {
    fs::path path;
    std::string source;
  };
  // Videos is a folder and missing.iso does not exist; classify_file has to answer both with no
  // match and must not throw.
  const std::vector<Case> cases{
      {base_ / "Downloads/setup.exe", "下载目录"},
      {base_ / "Downloads/new.exe", "no match"},
      {base_ / "Downloads/SETUP2.EXE", "下载目录"},
      {base_ / "Downloads/small.zip", "no match"},
      {base_ / "Downloads/notes.txt", "no match"},
      {base_ / "Downloads/disk.iso", "下载目录"},
      {base_ / "Downloads/movie.mkv", "个人文件"},
      {base_ / "Videos/disk.iso", "个人文件"},
      {base_ / "Videos/recent.mkv", "no match"},
      {base_ / "Videos/future.mkv", "no match"},
      {base_ / "Videos", "no match"},
      {temp_ / "old.log", "系统临时文件"},
      {temp_ / "fresh.log", "no match"},
      {temp_ / "future.log", "no match"},
      {base_ / "missing.iso", "no match"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(source_of(classify_file(test.path)), test.source) << test.path;
  }
}

// What a Linux home adds to the rules, and the two self-identifying folders both layouts know.
TEST_F(ArtifactRulesTest, LinuxHomeRulesAndSelfIdentifyingFolders) {
  // This marker lies inside the folder being judged, as CMakeCache.txt does below, so the folder
  // is recognised by its content whatever its name or surroundings.
  touch("env/pyvenv.cfg");  // a venv with no project around it, any name
  touch("cm/CMakeLists.txt");
  dir("cm/build");
  dir("cm/cmake-build-debug");
  dir("cm/dist");                        // CMakeLists.txt is no project marker
  touch("anywhere/out/CMakeCache.txt");  // a configured build folder, wherever it lies
  dir("loose/__pycache__");
  touch("web/package.json");
  dir("web/build");

  struct Case {
    std::string path;
    std::string on_windows;
    std::string on_linux;
  };
  // Where the columns differ, the layout alone makes the difference. A loose __pycache__ needs a
  // project marker on Windows and none on Linux, and the CrashDumps row matches on both but under
  // another source name.
  const std::vector<Case> cases{
      {"env", "Python", "Python"},
      {"cm/build", "no match", "CMake"},
      {"cm/cmake-build-debug", "no match", "CMake"},
      {"cm/dist", "no match", "no match"},
      {"anywhere/out", "CMake", "CMake"},
      {"loose/__pycache__", "no match", "Python"},
      {"web/build", "项目构建", "项目构建"},
      {"home/.npm/_cacache", "no match", "包管理器"},
      {"home/.cache/yarn", "no match", "包管理器"},
      {"home/.local/share/pnpm/store", "包管理器", "包管理器"},
      {"home/.m2/repository", "no match", "包管理器"},
      {"home/.cache/ms-playwright", "包管理器", "包管理器"},
      {"home/.cache/go-build", "no match", "编译缓存"},
      {"home/.ccache", "no match", "编译缓存"},
      {"home/.cache/JetBrains", "no match", "JetBrains"},
      {"home/.cache/thumbnails", "no match", "缩略图缓存"},
      {"home/.cache/huggingface", "Hugging Face", "Hugging Face"},
      {"home/.cache/google-chrome/Default/Cache", "no match", "浏览器缓存"},
      {"home/.cache/chromium/Profile 1/Cache", "no match", "浏览器缓存"},
      {"home/.cache/mozilla/firefox/x.default/cache2", "浏览器缓存", "浏览器缓存"},
      {"home/code/chromium/src/cache", "AI 编辑器", "no match"},  // a Chromium checkout
      {"home/code/app/cache", "AI 编辑器", "no match"},  // "\code\" is a workspace on Linux
      {"home/.config/Code/CachedData", "AI 编辑器", "AI 编辑器"},
      {"home/.cache/AppData/Local/CrashDumps", "Windows 崩溃转储", "应用崩溃转储"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(source_of(classify_directory(at(test.path), kWindows)), test.on_windows) << test.path;
    EXPECT_EQ(source_of(classify_directory(at(test.path), kLinux)), test.on_linux) << test.path;
  }
  const auto cmake = classify_directory(base_ / "cm/build", kLinux);
  EXPECT_EQ(cmake->category, "build");
  EXPECT_TRUE(cmake->selectedByDefault);
  EXPECT_FALSE(classify_directory(base_ / "env", kWindows)->selectedByDefault);

  // Size and age are well past the download limits, so only the ending is tested. Mixed case such
  // as b.TGZ has to match, and the Windows column shows that no other rule picks these files up.
  const std::vector<std::string> linux_downloads{"a.tar.gz",   "b.TGZ",  "c.tar.xz",
                                                 "d.tar.zst",  "e.deb",  "f.rpm",
                                                 "g.AppImage", "h.snap", "i.flatpak"};
  for (const auto& name : linux_downloads) {
    sparse_file(base_ / "Downloads" / name, 150 * kMiB, days(200));
    EXPECT_EQ(source_of(classify_file(base_ / "Downloads" / name, kLinux)), "下载目录") << name;
    EXPECT_EQ(source_of(classify_file(base_ / "Downloads" / name, kWindows)), "no match") << name;
  }
  // Windows installers stay on the list under the Linux layout too.
  sparse_file(base_ / "Downloads/setup.exe", 150 * kMiB, days(200));
  EXPECT_EQ(source_of(classify_file(base_ / "Downloads/setup.exe", kLinux)), "下载目录");
  // Compressed archives match by their whole ending: .tar.gz is listed, a bare .gz is not.
  sparse_file(base_ / "Downloads/notes.gz", 150 * kMiB, days(200));
  EXPECT_EQ(source_of(classify_file(base_ / "Downloads/notes.gz", kLinux)), "no match");
}

// What developers' homes hold beyond the original rules, on both layouts: package stores, module
// and IDE caches, browsers' other caches, chat apps, editors' logs and the rest of ~/.cache.
TEST_F(ArtifactRulesTest, RulesForWhatDevelopersHomesHold) {
  struct Case {
    std::string path;
    std::string on_windows;
    std::string on_linux;
  };
  // Several rows fix the depth or the owner of a rule. JetBrains caches match below a product's
  // folder but not below Toolbox/apps, and logs under a folder merely called code are left alone.
  // The general rule for ~/.cache takes its direct children only, so typescript matches and
  // typescript/5.4 does not. Slack's Cache is offered, its IndexedDB is not.
  const std::vector<Case> cases{
      {"Users/me/.nuget/packages", "包管理器", "包管理器"},
      {"home/.cargo/registry/src", "包管理器", "包管理器"},
      {"home/go/pkg/mod", "Go", "Go"},
      {"Users/me/AppData/Local/ms-playwright", "包管理器", "no match"},
      {"Users/me/AppData/Local/D3DSCache", "着色器缓存", "no match"},
      {"Users/me/AppData/Local/JetBrains/IntelliJIdea2024.1/caches", "JetBrains", "JetBrains"},
      {"Users/me/AppData/Local/JetBrains/Toolbox/apps/caches", "no match", "no match"},
      {"Users/me/AppData/Local/Microsoft/VisualStudio/17.0_1a/ComponentModelCache", "Visual Studio",
       "no match"},
      {"Users/me/AppData/Local/Google/Chrome/User Data/Profile 1/Code Cache", "浏览器缓存",
       "浏览器缓存"},
      {"Users/me/AppData/Local/Mozilla/Firefox/Profiles/x.default/startupCache", "浏览器缓存",
       "浏览器缓存"},
      {"Users/me/AppData/Roaming/Code/logs", "开发工具日志", "no match"},
      {"work/code/logs", "no match", "no match"},
      {"Users/me/AppData/Roaming/Slack/Cache", "桌面应用缓存", "no match"},
      {"Users/me/AppData/Roaming/discord/Code Cache", "桌面应用缓存", "no match"},
      {"Users/me/AppData/Roaming/Microsoft/Teams/GPUCache", "桌面应用缓存", "no match"},
      {"Users/me/AppData/Roaming/Slack/IndexedDB", "no match", "no match"},
      {"home/.config/Slack/Cache", "no match", "桌面应用缓存"},
      {"home/.config/google-chrome/Default/GPUCache", "no match", "浏览器缓存"},
      {"home/.cache/mozilla/firefox/x.default/startupCache", "浏览器缓存", "浏览器缓存"},
      {"home/.npm/_logs", "no match", "开发工具日志"},
      {"home/.config/Code/logs", "no match", "开发工具日志"},
      {"home/.cache/typescript", "no match", "应用缓存"},
      {"home/.cache/mesa_shader_cache", "no match", "应用缓存"},
      {"home/.cache/google-chrome", "no match", "no match"},  // its profiles' caches lie below
      {"home/.cache/mozilla", "no match", "no match"},
      {"home/.cache/pip", "包管理器", "包管理器"},  // a known cache keeps its own rule
      {"home/.cache/typescript/5.4", "no match", "no match"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(source_of(classify_directory(at(test.path), kWindows)), test.on_windows) << test.path;
    EXPECT_EQ(source_of(classify_directory(at(test.path), kLinux)), test.on_linux) << test.path;
  }
  // What is not plainly rebuilt quickly is offered at medium risk and never ticked.
  for (const char* path : {"home/go/pkg/mod", "home/.cache/typescript"}) {
    // Both paths matched in the table above, so the answer is read here for its risk and its
    // default tick.
    const auto match = classify_directory(at(path), kLinux);
    EXPECT_EQ(match->risk, "medium") << path;
    EXPECT_FALSE(match->selectedByDefault) << path;
  }
  EXPECT_EQ(classify_directory(at("home/.npm/_logs"), kLinux)->category, "logs");
  EXPECT_TRUE(
      classify_directory(at("Users/me/AppData/Roaming/Slack/Cache"), kWindows)->selectedByDefault);

  // Installers in the downloads whatever their size on Linux; archives and Windows keep the floor.
  struct File {
    std::string name;
    int age_days;
    std::string on_windows;
    std::string on_linux;
  };
  // At 5 MiB these files are far below the size that other downloads need. Linux packages match
  // all the same at 40 days, but fresh.deb at 20 does not: dropping the size limit does not drop
  // the age limit. The archive and setup.exe still need the size.
  const std::vector<File> files{
      {"tool.deb", 40, "no match", "下载目录"},   {"tool.AppImage", 40, "no match", "下载目录"},
      {"tool.rpm", 40, "no match", "下载目录"},   {"fresh.deb", 20, "no match", "no match"},
      {"src.tar.gz", 40, "no match", "no match"}, {"setup.exe", 40, "no match", "no match"},
  };
  for (const auto& file : files) {
    sparse_file(base_ / "Downloads" / file.name, 5 * kMiB, days(file.age_days));
    const auto path = base_ / "Downloads" / file.name;
    EXPECT_EQ(source_of(classify_file(path, kWindows)), file.on_windows) << file.name;
    EXPECT_EQ(source_of(classify_file(path, kLinux)), file.on_linux) << file.name;
  }
}

// A shared temporary folder holds what belongs to the system and its servers: their sockets'
// folders, locks and pid files are never the user's to clean, however old.
TEST_F(ArtifactRulesTest, TheTemporaryRuleLeavesServersLocksAndSocketsAlone) {
  struct Case {
    std::string name;
    bool folder;
    std::string source;
  };
  // The last two rows are controls: they have the same age as the others and ordinary names, so
  // the refusals above them come from the names and not from the age.
  const std::vector<Case> cases{
      {".X0-lock", false, "no match"},    {"app.lock", false, "no match"},
      {"server.pid", false, "no match"},  {".X11-unix", true, "no match"},
      {".ICE-unix", true, "no match"},    {"systemd-private-1a-x.service-Ab", true, "no match"},
      {"old.log", false, "系统临时文件"}, {"build-1234", true, "系统临时文件"},
  };
  for (const auto& test : cases) {
    const auto path = temp_ / test.name;
    if (test.folder) {
      testing::aged_file(path / "inner", "x", days(20));
      // Has to follow the write of the inner file, because creating an entry updates the folder's
      // own time and would make it look new.
      set_age(path, days(20));
      EXPECT_EQ(source_of(classify_directory(path)), test.source) << test.name;
    } else {
      testing::aged_file(path, "x", days(20));
      EXPECT_EQ(source_of(classify_file(path)), test.source) << test.name;
    }
  }
}

// The protected folder names hold on every platform; the system trees of a Linux root (and the
// desktop trash) are Linux's own, plain folders on Windows.
TEST_F(ArtifactRulesTest, ProtectedPathsCompareWholeComponents) {
  // Puts the home below /var, a protected tree, to show the exception: /var/home is protected,
  // while /var/home/u and the projects in it are not.
  env_.set("USERPROFILE", "/var/home/u");
  // Not created on disk: it is only handed to is_protected_path as the folder to keep out of
  // cleaning.
  const fs::path quarantine = root_ / "data" / "quarantine";
  struct Case {
    fs::path path;
    bool on_linux;
    bool on_windows;
  };
  // Each protected name has a neighbour that merely begins with it: quarantine2, Windowsfoo,
  // .corvell-quarantined and procfoo. A plain text prefix test would wrongly protect these. In the
  // trash, info and expunged are protected, since they are its bookkeeping, while what lies in
  // files is not.
  const std::vector<Case> cases{
      {quarantine, true, true},
      {quarantine / "item" / "content", true, true},
      {root_ / "data" / "quarantine2", false, false},
      // Other volumes' quarantine folders, wherever they are.
      {"/mnt/data/.corvell-quarantine-1000", true, true},
      {"/mnt/data/.corvell-quarantine-1000/item/content", true, true},
      {"/d/.corvell-quarantine/S-1-5-21-1/item", true, true},
      {"/mnt/data/.corvell-quarantined", false, false},
      {"/x/Work/Windows/x", true, true},
      {"/x/Work/Windowsfoo", false, false},
      {"/mnt/e/$RECYCLE.BIN", true, true},
      {"/d/Program Files (x86)", true, true},
      // On Linux one name, which holds no protected component.
      {"D:\\Work\\ProgramData\\x", false, true},
      {"/proc", true, false},
      {"/proc/1/fd", true, false},
      {"/procfoo", false, false},
      {"/usr/lib/x", true, false},
      {"/etc", true, false},
      {"/var/log", true, false},
      {"/var/home", true, false},
      {"/var/home/u", false, false},
      {"/var/home/u/project/node_modules", false, false},
      {"/var/home/u/.local/share/Trash/info", true, false},
      {"/var/home/u/.local/share/Trash/info/a.trashinfo", true, false},
      {"/var/home/u/.local/share/Trash/expunged/1", true, false},
      {"/var/home/u/.local/share/Trash/files/a", false, false},  // its items may be offered
      {"/home/u/project", false, false},
      {"/tmp/x", false, false},
      {"/", false, false},
  };
  // is_protected_path is given no layout, so unlike the classification tables only the column of
  // the running platform can be checked in one run.
  const bool on_windows = platform::home_layout() == platform::HomeLayout::windows;
  for (const auto& test : cases) {
    EXPECT_EQ(is_protected_path(test.path, quarantine),
              on_windows ? test.on_windows : test.on_linux)
        << test.path;
  }
}

}  // namespace
}  // namespace corvell
