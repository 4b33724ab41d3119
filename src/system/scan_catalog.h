#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/home_layout.h"
#include "system/project_discovery.h"
#include "system/scan_location.h"

namespace corvell {

// How a catalog is built: the home layout whose rows are added, the quarantine folder that the
// project discovery never enters (canonical form; none: only the protected trees are avoided),
// and the discovery's limits (a depth of 0 turns it off).
struct CatalogOptions {
  platform::HomeLayout layout = platform::home_layout();
  std::optional<std::filesystem::path> quarantineFolder{};
  DiscoveryLimits discovery{};
};

// The places the user can choose to scan, in the catalog's fixed order: the folders of the
// built-in table that exist now (built on "USERPROFILE", "LOCALAPPDATA" and "APPDATA", a group
// left out when its variable is not set); on a Linux home then the rows where its temporary
// files, browser profiles, caches and workspaces live (see README); then the project roots found
// under the home that no row covers (kind "projects"); then each custom path that names an
// existing folder. A path whose text was already listed (compared as the platform compares
// names) is dropped, and so is a Linux, discovered or custom row naming an already listed folder
// through another text. Never fails.
[[nodiscard]] std::vector<ScanLocation> build_scan_locations(
    const std::vector<std::string>& customPaths);
[[nodiscard]] std::vector<ScanLocation> build_scan_locations(
    const std::vector<std::string>& customPaths, const CatalogOptions& options);

}  // namespace corvell
