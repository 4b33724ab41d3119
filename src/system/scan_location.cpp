/*
 * Writes catalog entries and the catalog as JSON objects, assigning members in the order the
 * header lists; the catalog's locations go through the entry's own conversion.
 */
#include "system/scan_location.h"

namespace corvell {

void to_json(Json& out, const ScanLocation& location) {
  out = Json::object();
  out["id"] = location.id;
  out["label"] = location.label;
  out["path"] = location.path;
  out["kind"] = location.kind;
  out["description"] = location.description;
  out["defaultSelected"] = location.defaultSelected;
}

void to_json(Json& out, const ScanCatalog& catalog) {
  out = Json::object();
  out["locations"] = catalog.locations;
  out["warnings"] = catalog.warnings;
}

}  // namespace corvell
