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
  // Whether the user's folders are also offered where the system says they are now (known
  // folders on Windows, XDG user directories on Linux), when "USERPROFILE" names the profile the
  // system knows; the command turns it on.
  bool followUserFolders = false;
  // The tops of other volumes where projects are found too (a second disk, drive D:), after the
  // home's, each searched within the same limits as the home.
  std::vector<std::filesystem::path> projectVolumes{};
};

// The places the user can choose to scan, in the catalog's fixed order: the folders of the
// Windows table that exist now (catalog_rows_windows.cpp: built on "USERPROFILE", "LOCALAPPDATA"
// and "APPDATA", a row left out when its variable is not set), then on a Linux home its own rows
// (catalog_rows_freedesktop.cpp), then the project roots found under the home and on the project
// volumes that no row covers (kind "projects"), then each custom path that names an existing
// folder. A row whose path text was already listed is dropped, the texts compared as the platform
// compares names (by case on Linux, without regard to case on Windows; a trailing separator or "/"
// makes another text); every row after the original table, and every discovered or custom row, is
// also dropped when it names an already listed folder through another text or a link. Never fails.
[[nodiscard]] std::vector<ScanLocation> build_scan_locations(
    const std::vector<std::string>& customPaths);
[[nodiscard]] std::vector<ScanLocation> build_scan_locations(
    const std::vector<std::string>& customPaths, const CatalogOptions& options);

}  // namespace corvell
