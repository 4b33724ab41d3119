/*
 * Checks that a folder belonging to a running program is recognised and left alone. The first test
 * feeds made-up process names and paths to the owner lookup for both folder layouts. The second
 * goes through the real chain: it starts a process under an editor's name, scans the editor's
 * folder, asks for the cache to be moved, and repeats both steps after the process has ended. The
 * two polling helpers between them keep the scans in step with the process list.
 */
#include "system/programs_in_use.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/home_layout.h"
#include "platform/path_text.h"
#include "platform/running_programs.h"
#include "quarantine/quarantine_items.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "system/path_comparison.h"
#include "system/scan_engine.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using testing::write_text;
constexpr auto kWindows = platform::HomeLayout::windows;
constexpr auto kLinux = platform::HomeLayout::freedesktop;

// Which running program owns which folder, per layout: the folder itself and what lies below it,
// never a look-alike name.
TEST(ProgramsInUseTest, EachLayoutsTableNamesTheProgramsThatOwnAFolder) {
  struct Case {
    std::string path;
    std::vector<std::string> running;
    platform::HomeLayout layout;
    std::string owner;  // "" for none
  };
  // The rows without an owner matter as much as the others: Chrome's cache has none while only
  // msedge runs, node_modules below C:/code is not VS Code's although `code` runs, and `codex`
  // does not pass for `code`. idea64 and pycharm, in their own layouts, both lead to JetBrains.
  const std::vector<Case> cases{
      {"C:/Users/me/AppData/Local/Google/Chrome/User Data/Default/Cache",
       {"chrome"},
       kWindows,
       "Chrome"},
      {"C:/Users/me/AppData/Local/Google/Chrome/User Data/Default/Cache", {"msedge"}, kWindows, ""},
      {"C:/Users/me/AppData/Roaming/Code/CachedData", {"code", "explorer"}, kWindows, "VS Code"},
      {"C:/Users/me/AppData/Local/JetBrains/IdeaIC2024.1/caches",
       {"idea64"},
       kWindows,
       "JetBrains"},
      {"C:/Users/me/AppData/Roaming/Slack/Cache", {"slack"}, kWindows, "Slack"},
      {"C:/code/app/node_modules", {"code"}, kWindows, ""},
      {"/home/me/.cache/google-chrome/Default/Cache", {"chrome"}, kLinux, "Chrome"},
      {"/home/me/.cache/mozilla/firefox/x.default/cache2", {"firefox-esr"}, kLinux, "Firefox"},
      {"/home/me/.config/Code/CachedData", {"code"}, kLinux, "VS Code"},
      {"/home/me/.cache/JetBrains", {"pycharm"}, kLinux, "JetBrains"},
      {"/home/me/code/app/node_modules", {"code"}, kLinux, ""},
      {"/home/me/.config/Code/CachedData", {"codex"}, kLinux, ""},
      {"/home/me/.config/Code/CachedData", {}, kLinux, ""},
  };
  for (const auto& test : cases) {
    const ProgramsInUse in_use(test.running, test.layout);
    const auto owner = in_use.owner_running(comparison_form_of_text(test.path));
    EXPECT_EQ(owner ? std::string(*owner) : "", test.owner) << test.path;
  }
}

bool program_runs(const std::string& name) {
  // The list is fetched anew on each call, so a caller that polls sees programs start and end.
  const auto names = platform::running_program_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Waits until the named program runs (or no longer runs); false when it took too long.
bool wait_until_running(const std::string& name, bool running) {
  // 300 tries with 50 ms after each give up after about 15 seconds, plus the time spent listing
  // processes.
  for (int tries = 0; tries < 300; ++tries) {
    if (program_runs(name) == running) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A real process under an editor's name: while it runs, the editor's cache is offered unticked
// with the reason and its move is refused; once it has ended, the cache is offered and moved as
// usual.
TEST(ProgramsInUseTest, ARunningProgramsCacheIsMarkedAndNotMovedUntilItEnds) {
  testing::TempDir root;
  testing::ScopedEnv env;
  env.set("TEMP", (root / "tmp").string());
  fs::create_directories(root / "tmp");
  const bool windows = platform::home_layout() == kWindows;
  const fs::path editor = windows ? root / "Users" / "me" / "AppData" / "Roaming" / "Code"
                                  : root / "home" / ".config" / "Code";
  write_text(editor / "CachedData" / "1a2b" / "chrome" / "js" / "index", "cached code");
  const fs::path quarantine = root / "data" / "quarantine";
  fs::create_directories(quarantine);

  const fs::path program = root / "bin" / (windows ? "Code.exe" : "code");
  fs::create_directories(program.parent_path());
  // A process is recognised by its file name, so the sleeper is copied under the editor's.
  // Code.exe and code are both expected in the list as `code`.
  fs::copy_file(testing::test_program_folder() / CORVELL_TEST_SLEEPER_NAME, program);
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  write_text(root / "input", "");

  const std::string folder = platform::path_text(editor);
  {
    testing::StartedChild child(program.string(), {"120"}, (root / "input").string(),
                                (root / "output").string());
    ASSERT_TRUE(wait_until_running("code", true));

    const auto report = run_scan({folder}, quarantine, nullptr);
    ASSERT_EQ(report.artifacts.size(), 1U);
    const auto& cache = report.artifacts[0];
    EXPECT_EQ(cache.source, "AI 编辑器");
    EXPECT_FALSE(cache.selectedByDefault);
    EXPECT_EQ(cache.riskReason, kInUseReason);

    // The request names the cache directly, although the scan left it unticked, so the move has to
    // look at the running programs itself.
    const auto moved = quarantine_items_in(quarantine, QuarantineRequest{{cache.path}});
    ASSERT_TRUE(moved) << moved.error();
    // A refusal is reported per item: the call as a whole succeeds, with `failed` at 1 and the
    // reason in the item's message.
    EXPECT_EQ(moved->failed, 1U);
    ASSERT_EQ(moved->items.size(), 1U);
    EXPECT_EQ(moved->items[0].message, kInUseReason);
    EXPECT_TRUE(fs::exists(editor / "CachedData" / "1a2b" / "chrome" / "js" / "index"));
    child.kill_now();
  }
  // The process list may lag behind the kill; without this wait the second scan could still take
  // the editor for running.
  ASSERT_TRUE(wait_until_running("code", false));

  // The cache has not changed since the first scan, so a different result can only come from the
  // process having ended.
  const auto report = run_scan({folder}, quarantine, nullptr);
  ASSERT_EQ(report.artifacts.size(), 1U);
  EXPECT_TRUE(report.artifacts[0].selectedByDefault);
  EXPECT_EQ(report.artifacts[0].riskReason, "不会删除账号、扩展、配置或聊天记录");
  const auto moved = quarantine_items_in(quarantine, QuarantineRequest{{report.artifacts[0].path}});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->succeeded, 1U) << moved->items.at(0).message;
  EXPECT_FALSE(fs::exists(editor / "CachedData"));
}

}  // namespace
}  // namespace corvell
