/*
 * Splits a path by its components alone, without asking the file system.
 */
#include "quarantine/plain_path.h"

#include <vector>

namespace corvell {

std::optional<PlainPath> split_plain_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::vector<std::filesystem::path> names;
  for (const auto& part : path.relative_path()) {
    // "/a/b/" iterates as "a", "b" and an empty part.
    if (part.empty()) continue;
    if (part == "." || part == "..") return std::nullopt;
    names.push_back(part);
  }
  if (names.empty()) return std::nullopt;
  PlainPath plain{path.root_path(), names.back()};
  // "/a/b/c" leaves "/a/b" as parent, "/a" just the root.
  names.pop_back();
  for (const auto& name : names) plain.parent /= name;
  return plain;
}

}  // namespace corvell
