#include <array>
#include <string_view>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/system_trees.h"

namespace corvell::platform {
namespace {

// The system and virtual trees of a Linux system.
constexpr std::array<std::string_view, 15> kSystemTrees{
    "/proc", "/sys", "/dev",   "/run",   "/boot",   "/etc", "/usr", "/bin",
    "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/var", "/snap"};

std::filesystem::path resolved(const std::filesystem::path& path) {
  auto canonical = canonical_path(path);
  return canonical ? *canonical : path;
}

bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    if (outer->empty()) continue;  // a trailing separator
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

}  // namespace

std::vector<ProtectedTree> protected_system_trees() {
  std::vector<ProtectedTree> trees;
  const auto home_text = user_folder_variable("USERPROFILE");
  const auto home = home_text ? std::optional(resolved(*home_text)) : std::nullopt;
  for (const auto name : kSystemTrees) {
    ProtectedTree tree{std::filesystem::path(name), {}};
    // Some systems keep home folders under /var; the user's own stays scannable.
    if (name == "/var" && home && home->is_absolute() && *home != tree.root &&
        is_same_or_inside(*home, tree.root)) {
      tree.exceptions.push_back(*home);
    }
    trees.push_back(std::move(tree));
  }
  // The desktop trash plays the part of the recycle bin: its info files and what it is
  // expunging are never scanned or moved; only its items (in "files") may be offered, each
  // whole, by the trash's own rule.
  if (home && home->is_absolute()) {
    const auto trash = resolved(*home / ".local" / "share" / "Trash");
    trees.push_back(ProtectedTree{trash / "info", {}});
    trees.push_back(ProtectedTree{trash / "expunged", {}});
  }
  return trees;
}

}  // namespace corvell::platform
