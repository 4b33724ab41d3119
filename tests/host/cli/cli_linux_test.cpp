// corvell-cli as a user and a script run it: real processes on a fixture home, their JSON
// compared with the headless runner's answers for the same requests, exit statuses, the terminal
// (progress, colour, NO_COLOR, the question before a move, Ctrl-C) and the shell completions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/json.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/terminal_child.h"
#include "system/fixtures.h"

namespace corvell {
namespace {

using testing::aged_file;
using testing::days;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// The manual page and completion test looks up each of these names in six places: the help text,
// the manual page and the PowerShell, bash, fish and zsh completions. A name added here has to
// turn up in all six.
const std::vector<std::string> kSubcommands{"locations", "scan",  "clean", "quarantine",
                                            "restore",   "purge", "disk",  "completion"};

// Each test gets its own temporary folder with a home and application folders inside it. The
// programs under test run as separate processes, so one run hands its state to the next through
// files on disk alone, and the steps within a test depend on their order.
class CliTest : public ::testing::Test {
 protected:
  // Plants three things a clean-up should pick: node_modules beside a package.json, a log aged 8
  // days and an npm cache. notes.txt, .git and the log aged 1 day are there to be left alone.
  // Tests that count three items rely on this exact set.
  void SetUp() override {
    env_.set_app_folder(testing::AppFolder::local, dir_ / "data")
        .set_app_folder(testing::AppFolder::roaming, dir_ / "config");
    // The temporary path may run through a symbolic link. Resolving it first lets the paths built
    // here match, as text, those the programs print. canonical needs an existing path, so it is
    // applied to the temporary folder, and "home" is appended before anything creates it.
    home_ = fs::canonical(dir_.path()) / "home";
    write_text(documents() / "proj" / "package.json", "{}");
    write_text(documents() / "proj" / "node_modules" / "left-pad" / "index.js", "pad();");
    write_text(documents() / "proj" / ".git" / "HEAD", "ref: refs/heads/main\n");
    write_text(documents() / "notes.txt", "keep me");
    aged_file(temp() / "old.log", "stale log", days(8));
    aged_file(temp() / "fresh.log", "fresh log", days(1));
    write_text(home_ / "AppData" / "Local" / "npm-cache" / "_cacache" / "blob", "cached");
  }

  fs::path documents() const { return home_ / "Documents"; }
  fs::path temp() const { return home_ / "AppData" / "Local" / "Temp"; }
  // Lies under the data folder, beside the home and not inside it, so counting the entries below
  // home_ does not include quarantined items.
  fs::path quarantine() const { return dir_ / "data" / "com.corvell.desktop" / "quarantine"; }

  // Points the child's Windows-style folder variables into the fixture home, so the default
  // locations resolve there. The map is returned by value, which lets the colour test set NO_COLOR
  // in its own copy.
  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"USERPROFILE", home_.string()},
            {"LOCALAPPDATA", (home_ / "AppData" / "Local").string()},
            {"APPDATA", (home_ / "AppData" / "Roaming").string()},
            {"TEMP", temp().string()},
            {"NO_COLOR", std::nullopt}};
  }

  // Runs the tool without a terminal, so a command that has to ask a question cannot get an answer
  // this way; run_in_terminal covers those cases.
  testing::ChildResult cli(const std::vector<std::string>& args, const std::string& input = "") {
    return testing::run_child(CORVELL_CLI_PATH, args, input, environment());
  }

  // Parses the whole of standard output as one document, so a warning or progress text printed
  // there would fail the test. A failed parse is recorded and a null value returned, because a
  // helper with a return value cannot use the ASSERT macros.
  Json cli_json(const std::vector<std::string>& args) {
    const auto run = cli(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto parsed = json::parse_strict(run.out);
    EXPECT_TRUE(parsed) << run.out;
    return parsed ? *parsed : Json();
  }

  // The headless runner's answer to one command.
  Json runner(const std::string& command, const Json& request = nullptr) {
    // The request goes under args.request, the shape the command decoders read. A command without
    // a request gets no args member at all.
    Json line{{"id", 1}, {"command", command}};
    if (!request.is_null()) line["args"] = Json{{"request", request}};
    const auto child = testing::run_child(CORVELL_HEADLESS_PATH, {},
                                          json::render_compact(line) + "\n", environment());
    // The output may hold other messages besides the answer. The first line that parses and
    // carries an id is taken, and everything before it is skipped.
    for (const auto& text : testing::lines_of(child.out)) {
      auto message = json::parse_strict(text);
      if (message && message->contains("id")) return (*message)["result"];
    }
    ADD_FAILURE() << child.out << child.err;
    return {};
  }

  TempDir dir_;
  testing::ScopedEnv env_;
  fs::path home_;
};

// Two scans of the same tree take different times, so the duration has to go before reports are
// compared. The parameter is a copy, and the caller's report keeps its member.
Json without_duration(Json report) {
  report.erase("durationMs");
  return report;
}

TEST_F(CliTest, JsonIsTheCommandSurfacesAnswer) {
  const auto scanned = runner("scan_artifacts", Json{{"paths", {documents().string()}}});
  EXPECT_EQ(without_duration(cli_json({"scan", "--json", documents().string()})),
            without_duration(scanned));
  EXPECT_EQ(cli_json({"locations", "--json"}), runner("get_scan_locations"));
  EXPECT_EQ(cli_json({"quarantine", "--json"}), runner("list_quarantine"));
  const auto snapshot = cli_json({"disk", "--json"});
  const auto expected = runner("get_system_snapshot");
  // The two snapshots come from separate processes at different moments, so just these three
  // members are compared and not the whole objects.
  for (const char* member : {"driveName", "totalBytes", "quarantineBytes"}) {
    EXPECT_EQ(snapshot[member], expected[member]) << member;
  }
  // Filters keep the members and sum the totals again.
  const auto large = cli_json({"scan", "--json", "--min-size", "1K", documents().string()});
  // The one finding under Documents is node_modules, whose single file holds the 6 characters of
  // "pad();". That is below 1K, so nothing passes the filter and the total falls to 0, while
  // rootsScanned still counts the folder that was walked.
  EXPECT_TRUE(large["artifacts"].empty());
  EXPECT_EQ(large["totalSizeBytes"], 0);
  EXPECT_EQ(large["rootsScanned"], scanned["rootsScanned"]);
}

// A settings file that cannot be parsed costs the custom folders but not the command: the status
// stays 0 and the JSON equals the runner's answer. The warning goes to standard error, which keeps
// standard output parseable.
TEST_F(CliTest, LocationsSayWhyTheCustomFoldersAreMissing) {
  write_text(dir_ / "config" / "com.corvell.desktop" / "settings.json", "{ not json");
  const auto run = cli({"locations", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse_strict(run.out).value_or(Json()), runner("get_scan_locations"));
  EXPECT_NE(run.err.find("警告：未列出自定义扫描位置：设置文件格式无效："), std::string::npos)
      << run.err;
}

// What the window would tick is listed by --dry-run with its sizes, moved by --yes, listed by
// quarantine and brought back by restore --all.
TEST_F(CliTest, CleanQuarantineRestore) {
  const auto catalog = runner("get_scan_locations");
  // Rebuilds the window's choice in two steps, first the locations selected by default, then the
  // findings in them selected by default. The result is compared with what clean picks when it is
  // given no paths.
  std::vector<std::string> ticked;
  for (const auto& location : catalog) {
    if (location["defaultSelected"] == true) ticked.push_back(location["path"]);
  }
  const auto report = runner("scan_artifacts", Json{{"paths", ticked}});
  std::map<std::string, std::uint64_t> window;
  for (const auto& artifact : report["artifacts"]) {
    if (artifact["selectedByDefault"] == true) window[artifact["path"]] = artifact["sizeBytes"];
  }
  // Stops here if the fixture yields anything but node_modules, old.log and the npm cache. With an
  // empty map the loops over window further down would pass without checking anything.
  ASSERT_EQ(window.size(), 3U);

  const auto dry = cli_json({"clean", "--dry-run", "--json"});
  std::map<std::string, std::uint64_t> listed;
  for (const auto& artifact : dry["artifacts"]) listed[artifact["path"]] = artifact["sizeBytes"];
  // Comparing maps from path to size checks both the choice of items and their sizes, whatever
  // order the two programs list them in.
  EXPECT_EQ(listed, window);
  const auto dry_text = cli({"clean", "--dry-run"});
  EXPECT_EQ(dry_text.exit_code, 0);
  for (const auto& [path, size] : window) EXPECT_NE(dry_text.out.find(path), std::string::npos);
  // The dry run must leave the tree alone; the real move below starts from the same files.
  EXPECT_TRUE(fs::exists(documents() / "proj" / "node_modules"));
  // The rebuildable folder names its project; the others none.
  const auto project_cell = [](const std::string& output, const fs::path& path) {
    for (const auto& line : testing::lines_of(output)) {
      if (!line.ends_with(" " + path.string())) continue;
      std::istringstream cells(line.substr(0, line.size() - path.string().size()));
      std::string cell, last;
      while (cells >> cell) last = cell;
      return last;
    }
    return std::string("(no line)");
  };
  EXPECT_EQ(project_cell(dry_text.out, documents() / "proj" / "node_modules"), "proj");
  EXPECT_EQ(project_cell(dry_text.out, temp() / "old.log"), "-");

  // With --yes the move goes ahead although there is no terminal to confirm on.
  const auto moved = cli({"clean", "--yes"});
  EXPECT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_NE(moved.out.find("已移入隔离区 3 项"), std::string::npos) << moved.out;
  EXPECT_FALSE(fs::exists(documents() / "proj" / "node_modules"));
  EXPECT_FALSE(fs::exists(temp() / "old.log"));
  EXPECT_EQ(read_text(documents() / "notes.txt"), "keep me");

  const auto list = cli({"quarantine"});
  EXPECT_EQ(list.exit_code, 0);
  for (const auto& [path, size] : window) EXPECT_NE(list.out.find(path), std::string::npos);
  EXPECT_EQ(cli_json({"quarantine", "--json"}).size(), 3U);
  // The project name is still shown after the move, when the folder is no longer beside its
  // package.json.
  EXPECT_EQ(project_cell(list.out, documents() / "proj" / "node_modules"), "proj");
  const auto disk = cli({"disk"});
  EXPECT_EQ(disk.exit_code, 0) << disk.err;
  EXPECT_NE(disk.out.find("隔离区所在磁盘"), std::string::npos) << disk.out;

  const auto restored = cli({"restore", "--all"});
  EXPECT_EQ(restored.exit_code, 0) << restored.err;
  // Reading the contents back shows that the files themselves returned, not merely folders with
  // the right names.
  EXPECT_EQ(read_text(documents() / "proj" / "node_modules" / "left-pad" / "index.js"), "pad();");
  EXPECT_EQ(read_text(temp() / "old.log"), "stale log");
  EXPECT_TRUE(cli_json({"quarantine", "--json"}).empty());
  // Nothing is left in the quarantine but its lock file.
  for (const auto& entry : fs::directory_iterator(quarantine())) {
    EXPECT_EQ(entry.path().filename(), ".lock");
  }
}

TEST_F(CliTest, ExitStatuses) {
  const auto node_modules = (documents() / "proj" / "node_modules").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string on_stderr;  // a text the run writes on standard error
  };
  // Status 0 means the run succeeded, 2 that the command line was unusable or lacked a needed
  // confirmation, and 1 that an item was refused. The cases share one home, so none of them may
  // move anything.
  const std::vector<Case> cases{
      {{"scan", documents().string()}, 0, ""},
      {{"--version"}, 0, ""},
      {{"scan", "--bogus"}, 2, "用法: corvell-cli scan"},
      {{}, 2, "用法: corvell-cli"},
      {{"scan", "--risk", "extreme"}, 2, "extreme"},
      {{"scan", "--min-size", "lots"}, 2, "lots"},
      {{"restore"}, 2, "--all"},
      {{"purge", "--all", "some-id"}, 2, "用法: corvell-cli purge"},
      {{"clean"}, 2, "--yes"},  // no terminal to ask on
      {{"purge", "--all"}, 2, "--yes"},
      {{"restore", "abc", "--json"}, 1, "abc：隔离项 ID 无效"},
  };
  for (const auto& c : cases) {
    const auto run = cli(c.args);
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    EXPECT_EQ(run.exit_code, c.status) << line << run.err;
    // An empty expected text is found at position 0, so the successful cases pass this check
    // whatever they wrote.
    EXPECT_NE(run.err.find(c.on_stderr), std::string::npos) << line << run.err;
  }
  EXPECT_EQ(cli({"--version"}).out, "corvell-cli " CORVELL_VERSION "\n");
  // Confirms that none of the runs above moved the folder, above all clean without --yes. The move
  // that follows needs it in place.
  EXPECT_TRUE(fs::exists(node_modules));

  // One item moved, one refused: the refusal is printed with its text and the status is 1.
  const auto partial =
      cli({"clean", "--yes", "--json", "--category", "dependencies", documents().string()});
  EXPECT_EQ(partial.exit_code, 0) << partial.err;
  // The category filter let just node_modules through and the quarantine was empty before, so the
  // first entry is the one wanted.
  const auto id = cli_json({"quarantine", "--json"})[0]["id"].get<std::string>();
  // Writing a file at the vacated path creates node_modules again, so the restore finds its
  // original place taken.
  write_text(fs::path(node_modules) / "new", "in the way");
  const auto blocked = cli({"restore", id, "--json"});
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_NE(blocked.err.find(node_modules + "：原位置已存在同名项目，请先处理冲突"),
            std::string::npos)
      << blocked.err;
  // The JSON report is still printed when the status is 1, so a script can read which items
  // failed.
  const auto answer = json::parse_strict(blocked.out);
  ASSERT_TRUE(answer) << blocked.out;
  EXPECT_EQ((*answer)["failed"], 1);
}

// Matches only escape sequences that end in "m", which set colour and style. "\x1b[0m" counts and
// "\x1b[K", which erases a line, does not, so redrawing the progress line is not mistaken for
// colour.
bool has_colour(const std::string& text) {
  return std::regex_search(text, std::regex("\x1b\\[[0-9;]*m"));
}

TEST_F(CliTest, ProgressAndColourOnlyOnATerminal) {
  const auto piped = cli({"scan", home_.string()});
  EXPECT_EQ(piped.exit_code, 0);
  // A carriage return is the mark of a progress line redrawn in place; in a pipe or log file it
  // would be noise.
  EXPECT_EQ(piped.err.find('\r'), std::string::npos);
  EXPECT_EQ(piped.err.find("扫描完成"), std::string::npos);
  EXPECT_FALSE(has_colour(piped.out + piped.err));

  const auto shown =
      testing::run_in_terminal(CORVELL_CLI_PATH, {"scan", home_.string()}, environment());
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_NE(shown.output.find("█"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("扫描完成"), std::string::npos) << shown.output;
  // The stage, entries and bytes so far, and the location in hand.
  EXPECT_TRUE(std::regex_search(
      shown.output,
      std::regex("正在扫描 [0-9]+/[0-9]+ · [0-9,]+ 项 · [0-9.]+ (B|KiB|MiB) · /[^\r\x1b]*/" +
                 home_.filename().string())))
      << shown.output;
  EXPECT_TRUE(has_colour(shown.output));
  EXPECT_NE(shown.output.find("node_modules"), std::string::npos);

  // NO_COLOR takes away the colour and nothing else: the progress text is still expected on the
  // terminal.
  auto no_colour = environment();
  no_colour["NO_COLOR"] = "1";
  const auto plain =
      testing::run_in_terminal(CORVELL_CLI_PATH, {"scan", home_.string()}, no_colour);
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_NE(plain.output.find("扫描完成"), std::string::npos);
  EXPECT_FALSE(has_colour(plain.output)) << plain.output;
}

TEST_F(CliTest, CleanAsksOnATerminal) {
  // Builds a reaction that types the reply once, when the question appears. The typed flag is kept
  // between calls, since the prompt can still be in the output at the next call and the reply
  // would otherwise be sent again.
  const auto answer = [](const std::string& reply) {
    return [reply, typed = false](const std::string& output) mutable {
      testing::TerminalReaction reaction;
      if (!typed && output.find("[y/N]") != std::string::npos) {
        reaction.type = reply;
        typed = true;
      }
      return reaction;
    };
  };
  const auto declined = testing::run_in_terminal(CORVELL_CLI_PATH, {"clean", documents().string()},
                                                 environment(), answer("n"));
  // Declining counts as not done, hence status 1. This run has to come before the accepted one,
  // which takes the folder away.
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_NE(declined.output.find("没有移动任何项目"), std::string::npos) << declined.output;
  EXPECT_TRUE(fs::exists(documents() / "proj" / "node_modules"));

  const auto accepted = testing::run_in_terminal(CORVELL_CLI_PATH, {"clean", documents().string()},
                                                 environment(), answer("y"));
  EXPECT_EQ(accepted.exit_code, 0) << accepted.output;
  EXPECT_FALSE(fs::exists(documents() / "proj" / "node_modules"));
}

// Counts files and folders at any depth. Taken before and after a run, it shows whether anything
// was added or removed overall. A missing folder makes the iterator throw.
std::size_t entries_below(const fs::path& folder) {
  std::size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) ++count;
  return count;
}

TEST_F(CliTest, CtrlCCancelsAScanAndLeavesNothingBehind) {
  // A tree large enough that the scan is still walking when Ctrl-C arrives.
  const auto tree = home_ / "big";
  // 400 folders of 250 files make 100,000 files to walk. A much smaller tree could be finished
  // before the key press arrives, and the run would then end with another status.
  for (int folder = 0; folder < 400; ++folder) {
    const auto dir = tree / std::to_string(folder);
    fs::create_directories(dir);
    for (int file = 0; file < 250; ++file) std::ofstream(dir / std::to_string(file)) << "x";
  }
  write_text(tree / "p" / "package.json", "{}");
  // Gives the run something it would move: --yes is set, so a scan that ignored Ctrl-C would go on
  // and take this folder away.
  write_text(tree / "p" / "node_modules" / "m.js", "m");
  const auto before = entries_below(home_);
  const auto run = testing::run_in_terminal(
      CORVELL_CLI_PATH, {"clean", "--yes", "--json", tree.string()}, environment(),
      [](const std::string& output) {
        // Types nothing and asks for Ctrl-C as soon as the scanning text has appeared, so the
        // interruption falls in the scan and not in start-up.
        return testing::TerminalReaction{{}, output.find("正在扫描") != std::string::npos};
      });
  // 130 is the shell convention for a program ended by Ctrl-C: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(run.exit_code, 130) << run.output;
  EXPECT_NE(run.output.find("已取消"), std::string::npos);
  EXPECT_EQ(run.output.find("{\""), std::string::npos);  // no answer was printed
  EXPECT_EQ(entries_below(home_), before);
  EXPECT_TRUE(fs::exists(tree / "p" / "node_modules" / "m.js"));
  EXPECT_FALSE(fs::exists(dir_ / "config" / "com.corvell.desktop" / "settings.json"));
  // The run may stop before the quarantine folder is created, so its absence is accepted; if it
  // exists, it may hold the lock file alone.
  if (fs::exists(quarantine())) {
    for (const auto& entry : fs::directory_iterator(quarantine())) {
      EXPECT_EQ(entry.path().filename(), ".lock");
    }
  }
}

TEST_F(CliTest, CtrlCStopsAMoveAfterTheItemInHand) {
  // Enough items that the move is still under way when Ctrl-C arrives after its first progress
  // text.
  constexpr int kProjects = 3000;
  for (int project = 0; project < kProjects; ++project) {
    const auto folder = documents() / "many" / std::to_string(project);
    write_text(folder / "package.json", "{}");
    write_text(folder / "node_modules" / "m.js", "m");
  }
  const auto run = testing::run_in_terminal(
      CORVELL_CLI_PATH,
      {"clean", "--yes", "--json", "--category", "dependencies", (documents() / "many").string()},
      environment(), [](const std::string& output) {
        return testing::TerminalReaction{{}, output.find("正在移入隔离区") != std::string::npos};
      });
  // The counts below are read from the interruption message, so the test ends here if the run
  // finished or failed in another way.
  ASSERT_EQ(run.exit_code, 130) << run.output;
  const std::regex stopped("已中断：处理了 ([0-9]+) 项，其余 ([0-9]+) 项未处理");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.output, found, stopped)) << run.output;
  const auto handled = std::stoul(found[1]);
  // How many items are handled depends on timing, so just the sum is fixed: 1,200 handled would
  // have to leave 1,800.
  EXPECT_EQ(handled + std::stoul(found[2]), static_cast<unsigned long>(kProjects));
  // Every item handled is in the quarantine, complete; every other one is where it was.
  const auto listed = cli_json({"quarantine", "--json"});
  EXPECT_EQ(listed.size(), handled);
  // Counts the folders still in place from the disk itself, which checks the message and the
  // quarantine list against a source the tool did not write.
  std::size_t in_place = 0;
  for (int project = 0; project < kProjects; ++project) {
    if (fs::exists(documents() / "many" / std::to_string(project) / "node_modules" / "m.js")) {
      ++in_place;
    }
  }
  EXPECT_EQ(in_place, kProjects - handled);
  for (const auto& entry : fs::directory_iterator(quarantine())) {
    if (entry.path().filename() == ".lock") continue;
    // An item needs both its manifest and its content. A move cut off halfway would leave a folder
    // with one of them missing.
    EXPECT_TRUE(fs::exists(entry.path() / "manifest.json")) << entry.path();
    EXPECT_TRUE(fs::exists(entry.path() / "content")) << entry.path();
  }
}

// The manual page and the completions are made from the parser's own definitions; each shell
// offers every subcommand.
TEST_F(CliTest, ManualPageAndCompletionsListEverySubcommand) {
  const auto help = cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  const fs::path docs = CORVELL_CLI_DOCS;
  const auto man = read_text(docs / "corvell-cli.1");
  const auto powershell = cli({"completion", "powershell"});
  for (const auto& name : kSubcommands) {
    // The line break, two spaces and trailing space match a row of the command table, so the same
    // word in running text does not count. The other searches likewise include the punctuation
    // around an entry.
    EXPECT_NE(help.out.find("\n  " + name + " "), std::string::npos) << name;
    EXPECT_NE(man.find(".SS \"" + name), std::string::npos) << name;
    EXPECT_NE(powershell.out.find("'" + name + "' = @("), std::string::npos) << name;
  }
  // The order of the redirections matters: standard error is first sent to the captured pipe, then
  // standard output is discarded. What remains in out is the formatter's warnings, so an empty
  // text means the page renders without any.
  const auto rendered =
      testing::run_child("/bin/sh",
                         {"-c", "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" +
                                    (docs / "corvell-cli.1").string() + "' 2>&1 >/dev/null"},
                         "");
  EXPECT_EQ(rendered.out, "") << rendered.out;

  // Collects words in a set, so the order and repetition of the offers do not matter.
  const auto words = [](const std::string& text) {
    std::set<std::string> found;
    std::istringstream in(text);
    for (std::string word; in >> word;) found.insert(word);
    return found;
  };
  const std::set<std::string> expected(kSubcommands.begin(), kSubcommands.end());
  // Bash normally fills COMP_WORDS and COMP_CWORD itself. Here they are set by hand and the
  // function is called twice: at word 1, where a subcommand belongs, and at word 3, the value
  // after --risk.
  const auto bash = testing::run_child(
      "/bin/bash",
      {"-c", "source '" + (docs / "corvell-cli.bash").string() +
                 "'; COMP_WORDS=(corvell-cli ''); COMP_CWORD=1; _corvell_cli; "
                 "printf '%s\\n' \"${COMPREPLY[@]}\"; COMP_WORDS=(corvell-cli scan --risk '');"
                 " COMP_CWORD=3; _corvell_cli; printf '%s\\n' \"${COMPREPLY[@]}\""},
      "");
  auto offered = words(bash.out);
  for (const auto& name : expected) EXPECT_TRUE(offered.contains(name)) << "bash: " << name;
  // A risk level can come from the second call alone, so this shows that option values are
  // completed too.
  EXPECT_TRUE(offered.contains("medium")) << bash.out << bash.err;

  const auto fish =
      testing::run_child("/usr/bin/fish",
                         {"--no-config", "-c",
                          "source '" + (docs / "corvell-cli.fish").string() +
                              "'; complete -C 'corvell-cli '; complete -C 'corvell-cli purge --'"},
                         "");
  offered.clear();
  // Fish prints a candidate, a tab and its description, and the part before the tab is kept. For a
  // line without a tab, find returns npos and substr keeps the whole line.
  for (const auto& line : testing::lines_of(fish.out))
    offered.insert(line.substr(0, line.find('\t')));
  for (const auto& name : expected) EXPECT_TRUE(offered.contains(name)) << "fish: " << name;
  EXPECT_TRUE(offered.contains("--expired")) << fish.out << fish.err;

  // zsh: the script loads, and its command list is the subcommands.
  const auto zsh = testing::run_child(
      "/usr/bin/zsh",
      {"-c", "autoload -U compinit; compinit -u -D; source '" + (docs / "_corvell-cli").string() +
                 "' 2>/dev/null; "
                 "functions _corvell_cli >/dev/null && echo loaded"},
      "");
  EXPECT_NE(zsh.out.find("loaded"), std::string::npos) << zsh.out << zsh.err;
  const auto zsh_script = read_text(docs / "_corvell-cli");
  for (const auto& name : expected) {
    EXPECT_NE(zsh_script.find("    '" + name + ":"), std::string::npos) << "zsh: " << name;
  }
}

}  // namespace
}  // namespace corvell
