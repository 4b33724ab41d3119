/*
 * Converts a quarantine record to JSON and back; the two directions differ in the optional
 * members, and decoding hands out an entry only when all required members were read.
 */
#include "quarantine/quarantine_entry.h"

namespace corvell {

void to_json(Json& out, const QuarantineEntry& entry) {
  out = Json::object();
  out["id"] = entry.id;
  out["name"] = entry.name;
  out["originalPath"] = entry.originalPath;
  out["category"] = entry.category;
  out["sizeBytes"] = entry.sizeBytes;
  out["itemCount"] = entry.itemCount;
  out["quarantinedAt"] = entry.quarantinedAt;
  // An empty optional leaves its member out instead of writing null, so older records without it
  // keep their form.
  if (entry.allocatedBytes) out["allocatedBytes"] = *entry.allocatedBytes;
  if (entry.project) out["project"] = Json(*entry.project);
  if (entry.volume) out["volume"] = *entry.volume;
}

std::expected<QuarantineEntry, std::string> json::Codec<QuarantineEntry>::decode(
    const Json& value) {
  QuarantineEntry entry;
  Fields fields(value);
  fields.required("id", entry.id);
  fields.required("name", entry.name);
  fields.required("originalPath", entry.originalPath);
  fields.required("category", entry.category);
  fields.required("sizeBytes", entry.sizeBytes);
  fields.required("itemCount", entry.itemCount);
  fields.required("quarantinedAt", entry.quarantinedAt);
  fields.optional("allocatedBytes", entry.allocatedBytes);
  // `volume` is not read back: a decoded entry has none until the listing sets it.
  fields.optional("project", entry.project);
  // Errors of the reads above surface here, before the partly filled entry can be returned.
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return entry;
}

}  // namespace corvell
