/*
 * Tells whether a running program owns a folder, using a fixed table of process names and the path
 * fragments those programs write to. The constructor sorts the process names, and owner_running
 * searches them for each table row whose fragment occurs in the path. The list is taken once, so a
 * program started later goes unseen until a new object is made.
 */
#include "system/programs_in_use.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/running_programs.h"

namespace corvell {
namespace {

using namespace std::string_view_literals;

// A program by the names its processes run under, and the folders (comparison form, each
// ending in "\") it writes to while it runs.
struct ProgramFolders {
  std::string_view name;  // shown in no text; for reading the table
  std::array<std::string_view, 12> programs;
  // Unused places in both arrays are empty views. The lookup skips them, since an empty fragment
  // would be found in every path.
  std::array<std::string_view, 2> folders;
};

// Fragments are lower case with a separator at both ends, so "\appdata\roaming\code\" does not
// match a sibling folder named "code - insiders".
constexpr ProgramFolders kWindowsPrograms[] = {
    {"Chrome", {"chrome"}, {"\\google\\chrome\\"}},
    {"Edge", {"msedge"}, {"\\microsoft\\edge\\"}},
    {"Brave", {"brave"}, {"\\bravesoftware\\brave-browser\\"}},
    {"Firefox", {"firefox"}, {"\\mozilla\\firefox\\"}},
    {"VS Code", {"code"}, {"\\appdata\\roaming\\code\\"}},
    {"Cursor", {"cursor"}, {"\\appdata\\roaming\\cursor\\"}},
    {"Windsurf", {"windsurf"}, {"\\appdata\\roaming\\windsurf\\"}},
    {"Trae", {"trae"}, {"\\appdata\\roaming\\trae\\"}},
    {"Slack", {"slack"}, {"\\appdata\\roaming\\slack\\"}},
    {"Discord", {"discord"}, {"\\appdata\\roaming\\discord\\"}},
    {"Teams", {"teams", "ms-teams"}, {"\\appdata\\roaming\\microsoft\\teams\\"}},
    {"JetBrains",
     {"idea64", "pycharm64", "clion64", "webstorm64", "goland64", "rider64", "phpstorm64",
      "rubymine64", "datagrip64", "rustrover64", "studio64"},
     {"\\appdata\\local\\jetbrains\\"}},
    {"Visual Studio", {"devenv"}, {"\\microsoft\\visualstudio\\"}},
};

constexpr ProgramFolders kLinuxPrograms[] = {
    {"Chrome", {"chrome", "google-chrome"}, {"\\google-chrome\\", "\\google\\chrome\\"}},
    {"Chromium", {"chromium", "chromium-browser"}, {"\\chromium\\"}},
    {"Edge", {"msedge", "microsoft-edge"}, {"\\microsoft-edge\\", "\\microsoft\\edge\\"}},
    {"Brave", {"brave", "brave-browser"}, {"\\bravesoftware\\brave-browser\\"}},
    {"Firefox", {"firefox", "firefox-esr", "firefox-bin"}, {"\\mozilla\\firefox\\"}},
    {"VS Code", {"code"}, {"\\.config\\code\\"}},
    {"Cursor", {"cursor"}, {"\\.config\\cursor\\"}},
    {"Windsurf", {"windsurf"}, {"\\.config\\windsurf\\"}},
    {"Trae", {"trae"}, {"\\.config\\trae\\"}},
    {"Slack", {"slack"}, {"\\.config\\slack\\"}},
    {"Discord", {"discord"}, {"\\.config\\discord\\"}},
    {"Teams", {"teams", "teams-for-linux"}, {"\\.config\\microsoft\\microsoft teams\\"}},
    {"JetBrains",
     {"idea", "pycharm", "clion", "webstorm", "goland", "rider", "phpstorm", "rubymine", "datagrip",
      "rustrover", "studio"},
     {"\\.cache\\jetbrains\\"}},
};

std::span<const ProgramFolders> table_of(platform::HomeLayout layout) {
  if (layout == platform::HomeLayout::windows) return kWindowsPrograms;
  return kLinuxPrograms;
}

}  // namespace

ProgramsInUse ProgramsInUse::now(platform::HomeLayout layout) {
  return ProgramsInUse(platform::running_program_names(), layout);
}

ProgramsInUse::ProgramsInUse(std::vector<std::string> running, platform::HomeLayout layout)
    : running_(std::move(running)), layout_(layout) {
  // owner_running uses a binary search, which needs this order.
  std::sort(running_.begin(), running_.end());
}

std::optional<std::string_view> ProgramsInUse::owner_running(std::string_view comparison) const {
  if (running_.empty()) return std::nullopt;
  // The folder itself counts as well as what lies below it.
  std::string folder(comparison);
  folder.push_back('\\');
  for (const auto& program : table_of(layout_)) {
    const bool owns = std::any_of(program.folders.begin(), program.folders.end(), [&](auto part) {
      return !part.empty() && folder.find(part) != std::string::npos;
    });
    // A row that matches the folder but has no running process does not end the search; a later
    // row may still match.
    if (!owns) continue;
    for (const auto name : program.programs) {
      if (!name.empty() &&
          std::binary_search(running_.begin(), running_.end(), std::string(name))) {
        return program.name;
      }
    }
  }
  return std::nullopt;
}

}  // namespace corvell
