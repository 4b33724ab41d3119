#pragma once

#include <string>
#include <vector>

#include "common/json.h"

namespace corvell {

// One entry of the scan catalog.
struct ScanLocation {
  std::string id;  // path_id of path
  std::string label;
  std::string path;
  std::string kind;  // "daily", "personal", "projects", "tool-cache" or "custom"
  std::string description;
  bool defaultSelected = false;

  bool operator==(const ScanLocation&) const = default;
};

// Members in this order: id, label, path, kind, description, defaultSelected.
void to_json(Json& out, const ScanLocation& location);

// The catalog with what the user should know about it: the answer of get_scan_catalog.
struct ScanCatalog {
  std::vector<ScanLocation> locations;
  std::vector<std::string> warnings;  // e.g. custom paths left out because the settings are broken
};

// Members in this order: locations, warnings.
void to_json(Json& out, const ScanCatalog& catalog);

}  // namespace corvell
