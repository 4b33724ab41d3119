#pragma once

#include <expected>
#include <string>
#include <vector>

#include "host/host_handle.h"
#include "system/scan_location.h"

namespace corvell {

// The places the user can choose to scan, in the catalog's fixed order: the folders of the
// built-in table that exist now (built on "USERPROFILE", "LOCALAPPDATA" and "APPDATA", a group
// left out when its variable is not set), then each custom path that names an existing folder.
// A path whose lower-cased text was already listed is dropped. Never fails.
[[nodiscard]] std::vector<ScanLocation> build_scan_locations(
    const std::vector<std::string>& customPaths);

// Command get_scan_locations: the catalog with the saved custom paths; fails with the settings
// store's text when the settings cannot be read.
[[nodiscard]] std::expected<std::vector<ScanLocation>, std::string> get_scan_locations(
    const HostHandle& host);

}  // namespace corvell
