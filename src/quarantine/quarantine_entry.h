#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "system/project_info.h"

namespace corvell {

// The record of one quarantined item, stored as the item's manifest.json and listed to the page.
struct QuarantineEntry {
  std::string id;            // lower-case hyphenated UUID, also the item folder's name
  std::string name;          // last component of the original path (may be empty)
  std::string originalPath;  // the path exactly as the quarantine request gave it
  std::string category;      // category of the rule that matched when the item was moved
  std::uint64_t sizeBytes = 0;
  std::uint64_t itemCount = 0;
  std::string quarantinedAt;  // RFC 3339 UTC text
  // Bytes the item occupied on disk when it was moved; records written before this was measured
  // have none.
  std::optional<std::uint64_t> allocatedBytes = std::nullopt;
  // The project the item belonged to and the command that rebuilds it; none for records written
  // before projects were known and for items of no project (the record then has no such member).
  std::optional<ProjectInfo> project = std::nullopt;
  // The top folder of the volume that holds the item (mount point or drive root): set by the
  // listing, never stored in the record.
  std::optional<std::string> volume = std::nullopt;

  bool operator==(const QuarantineEntry&) const = default;
};

// Members in the record's order: id, name, originalPath, category, sizeBytes, itemCount,
// quarantinedAt, then allocatedBytes when the record has it and project when the item had one,
// then volume when listed.
void to_json(Json& out, const QuarantineEntry& entry);

namespace json {
template <>
struct Codec<QuarantineEntry> {
  static std::expected<QuarantineEntry, std::string> decode(const Json& value);
};
}  // namespace json

}  // namespace corvell
