#include "host/system_commands.h"

#include "host/quarantine_commands.h"
#include "host/settings_commands.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/path_text.h"
#include "platform/volume_quarantine.h"
#include "platform/volumes.h"
#include "system/custom_folders.h"
#include "system/path_comparison.h"
#include "system/scan_catalog.h"

namespace corvell {
namespace {

// The other volumes where projects are found too: the platform's project volumes but the one
// that holds the home. Only for the profile the system knows: a home given by a test or a tool
// never reaches the machine's volumes.
std::vector<std::filesystem::path> project_volumes_beside_home() {
  const auto home_text = platform::user_folder_variable("USERPROFILE");
  const auto profile = platform::user_folder(platform::UserFolder::profile);
  if (!home_text || !profile) return {};
  const auto home = platform::path_from_text(*home_text);
  if (comparison_form(canonical_form(home)) != comparison_form(canonical_form(*profile))) return {};
  const auto home_volume = platform::volume_of(home);
  if (!home_volume) return {};
  std::vector<std::filesystem::path> tops;
  for (auto& top : platform::project_volumes()) {
    const auto volume = platform::volume_of(top);
    if (volume && volume->id != home_volume->id && !volume->network && !volume->read_only) {
      tops.push_back(std::move(top));
    }
  }
  return tops;
}

}  // namespace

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
  options.projectVolumes = project_volumes_beside_home();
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
