#pragma once

#include <filesystem>
#include <optional>

namespace corvell {

// An absolute path split into its parent folder and its last name.
struct PlainPath {
  std::filesystem::path parent;
  std::filesystem::path name;
};

// Splits an absolute path with at least one name and no "." or ".." components; a trailing
// separator is ignored ("/a/b/" is "/a" and "b"). Anything else (a relative path, a root alone,
// a path that climbs with "..") gives nullopt.
[[nodiscard]] std::optional<PlainPath> split_plain_path(const std::filesystem::path& path);

}  // namespace corvell
