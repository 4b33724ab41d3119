#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// What must never be scanned or moved: the quarantine folder with everything in it (and the
// quarantine folders at the top of other volumes, ".corvell-quarantine…"), any folder
// with one of the protected names ("\windows", "\program files", "\program files (x86)",
// "\programdata", "\system volume information", "\recovery", "\$recycle.bin") at any depth, and
// the system's own trees (platform::protected_system_trees). All tests compare comparison forms.
class ProtectedPaths {
 public:
  // `quarantine_folder` in the canonical form the scan gives its roots (see canonical_form); the
  // system trees are read once here.
  explicit ProtectedPaths(const std::filesystem::path& quarantine_folder);

  [[nodiscard]] bool protects(std::string_view comparison) const;
  [[nodiscard]] bool protects(const std::filesystem::path& path) const;

  // Whether the path is the quarantine folder or lies inside it, or inside the quarantine folder
  // of another volume (one of the cases `protects` covers).
  [[nodiscard]] bool in_quarantine(std::string_view comparison) const;

 private:
  struct Tree {
    std::string root;
    std::vector<std::string> exceptions;
  };
  std::string quarantine_;
  std::vector<Tree> trees_;
};

// Whether the path must never be scanned or moved. The caller gives the quarantine folder in the
// canonical form of the scan roots (or as given when it cannot be resolved).
[[nodiscard]] bool is_protected_path(const std::filesystem::path& path,
                                     const std::filesystem::path& quarantine_folder);

}  // namespace corvell
