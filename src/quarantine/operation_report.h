#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace corvell {

// The answer for one path or id of a quarantine, restore or purge command.
struct OperationOutcome {
  std::string target;
  bool success = false;
  std::string message;

  bool operator==(const OperationOutcome&) const = default;
};

// The answer of a quarantine, restore or purge command: one outcome per processed path or id.
// `reclaimedBytes` sums the apparent sizes the records give; `reclaimedAllocatedBytes` the bytes
// the items occupy on disk (each hard-linked file once per item), which is what a purge frees.
struct OperationReport {
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
  std::uint64_t reclaimedBytes = 0;
  std::vector<OperationOutcome> items;
  std::uint64_t reclaimedAllocatedBytes = 0;

  // Appends an outcome and counts it.
  void add(OperationOutcome outcome);
};

// The argument of restore_items and purge_items. `asCopy` (restore only, optional): an item
// whose old place is taken is put beside it under a new name instead of staying in the quarantine.
struct IdsRequest {
  std::vector<std::string> ids;
  bool asCopy = false;
};

void to_json(Json& out, const OperationOutcome& outcome);
void to_json(Json& out, const OperationReport& report);

namespace json {
template <>
struct Codec<IdsRequest> {
  static std::expected<IdsRequest, std::string> decode(const Json& value);
};
}  // namespace json

}  // namespace corvell
