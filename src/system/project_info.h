#pragma once

#include <optional>
#include <string>

#include "common/json.h"

namespace corvell {

// The project a finding belongs to: the nearest folder above it that holds a project marker.
struct ProjectInfo {
  std::string path;  // the project folder, in the form of the finding's path
  std::string name;  // the marker's own name (package.json "name", …), else the folder's name
  std::string kind;  // "node", "rust", "python", "dotnet", "go", "java", "cmake", "php", "ruby"
  // The newest of the repository's last commit and the project's own files' times (RFC 3339,
  // UTC); none when no time could be read.
  std::optional<std::string> lastActivityAt;
  // The command that brings the finding back, chosen from the lock file present; none when
  // nothing reliable is known.
  std::optional<std::string> rebuild;

  bool operator==(const ProjectInfo&) const = default;
};

// Members in this order: path, name, kind, lastActivityAt, rebuild (the last two may be null).
void to_json(Json& out, const ProjectInfo& project);

// A finding's or a record's project member: the object, or null.
[[nodiscard]] Json project_json(const std::optional<ProjectInfo>& project);

namespace json {
template <>
struct Codec<ProjectInfo> {
  static std::expected<ProjectInfo, std::string> decode(const Json& value);
};
}  // namespace json

}  // namespace corvell
