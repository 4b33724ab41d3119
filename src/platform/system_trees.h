#pragma once

#include <filesystem>
#include <vector>

namespace corvell::platform {

// A folder of the operating system (or of the desktop) that is never scanned or moved, with
// everything below it, except the listed folders inside it and what lies below them.
struct ProtectedTree {
  std::filesystem::path root;
  std::vector<std::filesystem::path> exceptions;
};

// The system's own trees, in their resolved form (see README: platform mapping). Windows has none
// beyond the protected folder names that apply on every platform.
[[nodiscard]] std::vector<ProtectedTree> protected_system_trees();

}  // namespace corvell::platform
