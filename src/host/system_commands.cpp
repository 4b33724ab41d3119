#include "host/system_commands.h"

#include "quarantine/quarantine_store.h"
#include "settings/settings_store.h"
#include "system/path_comparison.h"
#include "system/scan_catalog.h"

namespace corvell {

std::expected<std::vector<ScanLocation>, std::string> get_scan_locations(const HostHandle& host) {
  // Settings that cannot be read never block a scan: the catalog is then built without the
  // custom paths (the settings page reports the file and offers its recovery).
  auto settings = load_settings(host);
  const auto custom_paths =
      settings ? std::move(settings->customPaths) : std::vector<std::string>{};
  CatalogOptions options;
  // The quarantine is never offered; when it cannot be resolved its folder is hidden anyway.
  if (auto quarantine = quarantine_root(host))
    options.quarantineFolder = canonical_form(*quarantine);
  return build_scan_locations(custom_paths, options);
}

}  // namespace corvell
