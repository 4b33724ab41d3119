/*
 * Decides whether a path is off limits by matching its comparison text against the quarantine
 * folders, a fixed list of folder names, and the system trees with their exceptions. The
 * constructor converts the quarantine folder and the trees to comparison forms once, and the const
 * tests only read them. Calls that take a filesystem path convert it and end in the text overload
 * of protects, which stops at the first match.
 */
#include "system/protected_paths.h"

#include <array>

#include "platform/system_trees.h"
#include "system/path_comparison.h"

namespace corvell {
namespace {

constexpr std::array<std::string_view, 7> kProtectedNames{"\\windows",
                                                          "\\program files",
                                                          "\\program files (x86)",
                                                          "\\programdata",
                                                          "\\system volume information",
                                                          "\\recovery",
                                                          "\\$recycle.bin"};

// The quarantine folders the program keeps at the top of every other volume
// (".corvell-quarantine-<uid>" on Linux, ".corvell-quarantine" on Windows), wherever they are.
constexpr std::string_view kVolumeQuarantineName = "\\.corvell-quarantine";

// The name must end the text or be followed by "\" or "-": "d:\.corvell-quarantine-1000\x"
// matches, "d:\.corvell-quarantined" does not.
bool has_volume_quarantine_name(std::string_view path) {
  for (auto at = path.find(kVolumeQuarantineName); at != std::string_view::npos;
       at = path.find(kVolumeQuarantineName, at + 1)) {
    const auto after = at + kVolumeQuarantineName.size();
    if (after == path.size() || path[after] == '\\' || path[after] == '-') return true;
  }
  return false;
}

bool has_protected_name(std::string_view path) {
  for (const auto name : kProtectedNames) {
    if (path.ends_with(name)) return true;
    // The search goes on after a hit that is not a whole component: in "c:\windows.old\windows\a"
    // the first hit is followed by ".", the second by "\".
    for (auto at = path.find(name); at != std::string_view::npos; at = path.find(name, at + 1)) {
      const auto after = at + name.size();
      if (after < path.size() && path[after] == '\\') return true;
    }
  }
  return false;
}

}  // namespace

ProtectedPaths::ProtectedPaths(const std::filesystem::path& quarantine_folder)
    : quarantine_(comparison_form(quarantine_folder)) {
  for (const auto& tree : platform::protected_system_trees()) {
    Tree entry{comparison_form(tree.root), {}};
    for (const auto& exception : tree.exceptions) {
      entry.exceptions.push_back(comparison_form(exception));
    }
    trees_.push_back(std::move(entry));
  }
}

bool ProtectedPaths::in_quarantine(std::string_view comparison) const {
  return (!quarantine_.empty() && is_same_or_inside_text(comparison, quarantine_)) ||
         has_volume_quarantine_name(comparison);
}

bool ProtectedPaths::protects(std::string_view comparison) const {
  if (in_quarantine(comparison)) return true;
  if (has_protected_name(comparison)) return true;
  for (const auto& tree : trees_) {
    if (!is_same_or_inside_text(comparison, tree.root)) continue;
    // An exception lifts only its own tree: another tree can still protect the path, and
    // quarantine or name matches have already returned above.
    bool excepted = false;
    for (const auto& exception : tree.exceptions) {
      excepted = excepted || is_same_or_inside_text(comparison, exception);
    }
    if (!excepted) return true;
  }
  return false;
}

bool ProtectedPaths::protects(const std::filesystem::path& path) const {
  // The explicit view selects the text overload, and the temporary text behind it lives until that
  // call returns.
  return protects(std::string_view(comparison_form(path)));
}

bool is_protected_path(const std::filesystem::path& path,
                       const std::filesystem::path& quarantine_folder) {
  return ProtectedPaths(quarantine_folder).protects(path);
}

}  // namespace corvell
