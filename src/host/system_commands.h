#pragma once

// The system commands as the host runs them: the host's folders and settings unpacked into the
// plain inputs of the catalog.

#include <expected>
#include <string>
#include <vector>

#include "host/host_handle.h"
#include "system/scan_location.h"

namespace corvell {

// Command get_scan_locations: the catalog with the saved custom paths; when the settings cannot
// be read, the catalog without them (get_settings reports why).
[[nodiscard]] std::expected<std::vector<ScanLocation>, std::string> get_scan_locations(
    const HostHandle& host);

}  // namespace corvell
