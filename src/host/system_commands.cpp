#include "host/system_commands.h"

#include "host/quarantine_commands.h"
#include "host/settings_commands.h"
#include "system/custom_folders.h"
#include "system/path_comparison.h"
#include "system/scan_catalog.h"

namespace corvell {

std::expected<ScanCatalog, std::string> get_scan_catalog(const HostHandle& host) {
  // Settings that cannot be read never block a scan: the catalog is then built without the
  // custom paths and says why (the settings page reports the file and offers its recovery).
  auto settings = load_settings(host);
  ScanCatalog catalog;
  if (!settings) catalog.warnings.push_back(kCustomPathsLeftOut + settings.error());
  const auto custom_paths =
      settings ? std::move(settings->customPaths) : std::vector<std::string>{};
  CatalogOptions options;
  options.followUserFolders = true;
  // The quarantine is never offered; when it cannot be resolved its folder is hidden anyway.
  if (auto quarantine = quarantine_root(host))
    options.quarantineFolder = canonical_form(*quarantine);
  catalog.locations = build_scan_locations(custom_paths, options);
  return catalog;
}

std::expected<std::vector<ScanLocation>, std::string> get_scan_locations(const HostHandle& host) {
  auto catalog = get_scan_catalog(host);
  if (!catalog) return std::unexpected(catalog.error());
  return std::move(catalog->locations);
}

ProgressSink host_progress_sink(const HostHandle& host) {
  return [host](const ScanProgress& progress) { host.emit(kScanProgressEvent, Json(progress)); };
}

std::expected<SystemSnapshot, std::string> get_system_snapshot(const HostHandle& host) {
  auto listing = list_quarantine_listing(host);
  if (!listing) return std::unexpected(listing.error());
  std::vector<QuarantinedSize> sizes;
  sizes.reserve(listing->entries.size());
  for (const auto& record : listing->entries) {
    sizes.push_back({record.sizeBytes, record.allocatedBytes.value_or(record.sizeBytes),
                     record.volume.value_or(std::string())});
  }
  return take_system_snapshot(sizes, listing->offline_items);
}

std::expected<void, std::string> check_custom_folders(const HostHandle& host,
                                                      const std::vector<std::string>& requested) {
  const auto settings = load_settings(host);
  const auto quarantine = quarantine_root(host);
  return check_custom_folders(requested,
                              settings ? settings->customPaths : std::vector<std::string>{},
                              quarantine ? canonical_form(*quarantine) : std::filesystem::path());
}

}  // namespace corvell
