#include "system/project_discovery.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "common/unicode.h"
#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "system/artifact_rules.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// Files that make a folder a project besides the rules' project markers.
constexpr std::array kExtraMarkers{"CMakeLists.txt"sv, "pom.xml"sv, "build.gradle"sv,
                                   "build.gradle.kts"sv, "meson.build"sv};

// Folders that hold installed packages, tool data or a volume's own records, never a user's
// project (lower-cased).
constexpr std::array kSkippedNames{
    "node_modules"sv, "__pycache__"sv,      "site-packages"sv, "dist-packages"sv,
    "appdata"sv,      "application data"sv, "snap"sv,          "system volume information"sv,
    "lost+found"sv};

bool is_marker(std::string_view name) {
  return std::find(kProjectMarkers.begin(), kProjectMarkers.end(), name) != kProjectMarkers.end() ||
         std::find(kExtraMarkers.begin(), kExtraMarkers.end(), name) != kExtraMarkers.end();
}

bool is_skipped(std::string_view name) {
  if (name.starts_with('.')) return true;  // hidden: tool data, caches, the trash
  if (name.starts_with('$')) return true;  // a drive's recycle bin and setup folders
  const std::string lowered = to_lower(name);
  return std::find(kSkippedNames.begin(), kSkippedNames.end(), lowered) != kSkippedNames.end();
}

struct Pending {
  fs::path path;
  unsigned depth;
};

}  // namespace

std::vector<fs::path> discover_projects(const fs::path& home, const DiscoveryLimits& limits,
                                        const std::function<bool(const fs::path&)>& excluded) {
  const auto deadline = std::chrono::steady_clock::now() + limits.budget;
  std::vector<fs::path> found;
  std::deque<Pending> queue{{home, 0}};
  std::size_t listed = 0;
  while (!queue.empty() && listed < limits.maxFolders &&
         std::chrono::steady_clock::now() < deadline) {
    Pending folder = std::move(queue.front());
    queue.pop_front();
    auto reader = platform::DirectoryReader::open(folder.path);
    if (!reader) continue;
    ++listed;
    bool project = false;
    std::vector<fs::path> children;
    while (auto next = reader->next()) {
      if (!*next) break;
      const auto& entry = **next;
      const std::string name = platform::native_name_text(entry.name);
      // The home itself is never a project (a home kept under version control still has projects).
      if (folder.depth > 0 && is_marker(name)) project = true;
      if (project || folder.depth >= limits.maxDepth || is_skipped(name)) continue;
      // Go's module cache holds a go.mod in every downloaded module.
      if (name == "pkg" && folder.path.filename() == "go") continue;
      auto kind = entry.kind;
      if (kind == platform::EntryKind::unknown) {
        auto metadata = reader->entry_metadata(entry);  // never follows a link
        if (!metadata) continue;
        kind =
            metadata->is_directory() ? platform::EntryKind::directory : platform::EntryKind::other;
      }
      if (kind == platform::EntryKind::directory)
        children.push_back(folder.path / fs::path(entry.name));
    }
    if (project) {
      found.push_back(std::move(folder.path));
      continue;
    }
    for (auto& child : children) {
      if (!excluded(child)) queue.push_back({std::move(child), folder.depth + 1});
    }
  }

  // A folder holding several projects is offered as one workspace.
  std::map<fs::path, std::size_t> per_parent;
  for (const auto& root : found) {
    if (root.parent_path() != home) ++per_parent[root.parent_path()];
  }
  std::vector<fs::path> result;
  for (auto& root : found) {
    const auto parent = root.parent_path();
    const auto count = per_parent.find(parent);
    if (count != per_parent.end() && count->second >= limits.groupAt) {
      if (std::find(result.begin(), result.end(), parent) == result.end()) result.push_back(parent);
    } else {
      result.push_back(std::move(root));
    }
  }
  std::sort(result.begin(), result.end(), [](const fs::path& a, const fs::path& b) {
    return platform::path_text(a) < platform::path_text(b);
  });
  return result;
}

}  // namespace corvell
