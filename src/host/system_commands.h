#pragma once

// The system commands as the host runs them: the host's folders, settings and event channel
// unpacked into the plain inputs of the catalog, the scan, the snapshot and the custom-folder
// check.

#include <expected>
#include <string>
#include <vector>

#include "host/host_handle.h"
#include "system/scan_location.h"
#include "system/scan_progress.h"
#include "system/system_snapshot.h"

namespace corvell {

// Command get_scan_locations: the catalog with the saved custom paths; when the settings cannot
// be read, the catalog without them (get_settings reports why).
[[nodiscard]] std::expected<std::vector<ScanLocation>, std::string> get_scan_locations(
    const HostHandle& host);

// The progress sink that sends "scan-progress" events through the host.
[[nodiscard]] ProgressSink host_progress_sink(const HostHandle& host);

// Command get_system_snapshot: the system drive from a fresh volume list, the sums of the sizes
// the quarantine's records give (a record without the bytes it occupies counts its size) and the
// platform's names for that drive.
[[nodiscard]] std::expected<SystemSnapshot, std::string> get_system_snapshot(
    const HostHandle& host);

// check_custom_folders with the saved settings and the quarantine folder of the host; what
// cannot be read is not held against the request (every folder then counts as new).
[[nodiscard]] std::expected<void, std::string> check_custom_folders(
    const HostHandle& host, const std::vector<std::string>& requested);

// The text that says the custom paths are missing from a catalog; the settings store's error
// (Chinese, the reader's own description after it) follows it.
inline constexpr char kCustomPathsLeftOut[] = "未列出自定义扫描位置：";

// Command get_scan_catalog: the same catalog, and a warning (kCustomPathsLeftOut and why) when
// the settings cannot be read.
[[nodiscard]] std::expected<ScanCatalog, std::string> get_scan_catalog(const HostHandle& host);

}  // namespace corvell
