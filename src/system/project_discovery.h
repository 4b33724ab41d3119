#pragma once

// Finds the user's project roots under the home folder, so that code kept anywhere is offered for
// scanning without setup: folders holding ".git" or a project marker file, found breadth-first to
// a bounded depth within a time budget. Hidden folders, package folders and whatever the caller
// rules out are never entered; links are never followed; a project's own folders are not searched
// further. Never fails: what cannot be listed is left out.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace corvell {

struct DiscoveryLimits {
  unsigned maxDepth = 6;                  // folder levels below the home that are listed
  std::chrono::milliseconds budget{120};  // wall time; the search stops when it is spent
  std::size_t maxFolders = 20000;         // folders listed at most
  std::size_t groupAt = 3;                // siblings that make their parent one workspace
};

// `excluded` tells which folders (and everything below them) are not searched: protected trees,
// the quarantine, folders the catalog already offers. The result is sorted by path text; a
// folder that directly holds `groupAt` or more project roots (and is no project itself) is
// offered once instead of its projects.
[[nodiscard]] std::vector<std::filesystem::path> discover_projects(
    const std::filesystem::path& home, const DiscoveryLimits& limits,
    const std::function<bool(const std::filesystem::path&)>& excluded);

}  // namespace corvell
