/*
 * Tallies the outcomes of a command, writes them as JSON and decodes the ids a command is given.
 */
#include "quarantine/operation_report.h"

namespace corvell {

// Leaves both byte sums alone: the commands set them on the report. While outcomes enter only
// here, succeeded + failed equals items.size().
void OperationReport::add(OperationOutcome outcome) {
  if (outcome.success) {
    ++succeeded;
  } else {
    ++failed;
  }
  items.push_back(std::move(outcome));
}

void to_json(Json& out, const OperationOutcome& outcome) {
  out = Json::object();
  out["target"] = outcome.target;
  out["success"] = outcome.success;
  out["message"] = outcome.message;
}

void to_json(Json& out, const OperationReport& report) {
  out = Json::object();
  out["succeeded"] = report.succeeded;
  out["failed"] = report.failed;
  out["reclaimedBytes"] = report.reclaimedBytes;
  out["items"] = report.items;
  out["reclaimedAllocatedBytes"] = report.reclaimedAllocatedBytes;
}

std::expected<IdsRequest, std::string> json::Codec<IdsRequest>::decode(const Json& value) {
  IdsRequest request;
  Fields fields(value);
  fields.required("ids", request.ids);
  // Read as an optional so that an absent member can be told apart; it then counts as false.
  std::optional<bool> as_copy;
  fields.optional("asCopy", as_copy);
  request.asCopy = as_copy.value_or(false);
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return request;
}

}  // namespace corvell
