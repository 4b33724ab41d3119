#pragma once

// Which project a finding belongs to: the nearest folder above it that holds a project marker,
// what the marker calls the project, when the project last saw work (the repository's last
// commit, read from its own files without running git, and the newest of its own files outside
// the rebuildable folders) and the command that brings the finding back. Every folder, project
// and repository is looked at once per resolver, whichever thread asks first; the resolver is
// safe to share between threads. Never fails: what cannot be read is left out.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/project_info.h"

namespace corvell {

// Entries the look for a project's newest file lists at most; the look stops there.
inline constexpr std::size_t kActivityEntryLimit = 2000;

// Folders above a finding's own folder that are searched for a project marker.
inline constexpr unsigned kProjectSearchLevels = 6;

// What a finding that installs dependencies adds to its risk reason when no lock file pins them.
inline constexpr std::string_view kNoLockReason = "未找到锁文件，重新安装可能得到不同的依赖版本";

struct Attribution {
  std::optional<ProjectInfo> project;
  // The finding holds installed dependencies and no lock file pins their versions.
  bool unlocked = false;
};

class ProjectResolver {
 public:
  explicit ProjectResolver(std::size_t activity_limit = kActivityEntryLimit);
  ~ProjectResolver();
  ProjectResolver(const ProjectResolver&) = delete;
  ProjectResolver& operator=(const ProjectResolver&) = delete;

  // The project of a finding at `path` that the rule of `category` and `source` matched. Only
  // the project rules' findings (dependencies, build folders, environments, reports, outputs)
  // belong to a project; caches, temporary files, downloads and large files never do.
  [[nodiscard]] Attribution resolve(const std::filesystem::path& path, std::string_view category,
                                    std::string_view source);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A rule's risk reason with the no-lock-file note added.
[[nodiscard]] std::string with_no_lock_reason(std::string_view reason);

}  // namespace corvell
