/*
 * Converts between the scan's data and JSON: findings and the report are written out, the request
 * is read in. A report converts its findings one by one through the conversion of a single
 * finding. Reading a request yields either the whole request or an error text.
 */
#include "system/scan_report.h"

namespace corvell {

void to_json(Json& out, const ScanArtifact& artifact) {
  out = Json::object();
  out["id"] = artifact.id;
  out["name"] = artifact.name;
  out["path"] = artifact.path;
  out["category"] = artifact.category;
  out["source"] = artifact.source;
  out["description"] = artifact.description;
  out["risk"] = artifact.risk;
  out["riskReason"] = artifact.riskReason;
  out["sizeBytes"] = artifact.sizeBytes;
  out["itemCount"] = artifact.itemCount;
  // An absent time or age is written as null, so the member is present in both cases.
  out["modifiedAt"] = artifact.modifiedAt ? Json(*artifact.modifiedAt) : Json(nullptr);
  out["ageDays"] = artifact.ageDays ? Json(*artifact.ageDays) : Json(nullptr);
  out["selectedByDefault"] = artifact.selectedByDefault;
  out["allocatedBytes"] = artifact.allocatedBytes;
  // The optional is handed over whole: project_json decides what a finding without a project looks
  // like.
  out["project"] = project_json(artifact.project);
}

void to_json(Json& out, const ScanReport& report) {
  out = Json::object();
  // Set to an array before the loop, so a report without findings gives an empty list and not
  // null.
  out["artifacts"] = Json::array();
  for (const auto& artifact : report.artifacts) out["artifacts"].push_back(Json(artifact));
  out["totalSizeBytes"] = report.totalSizeBytes;
  out["rootsScanned"] = report.rootsScanned;
  out["scannedEntries"] = report.scannedEntries;
  out["durationMs"] = report.durationMs;
  out["warnings"] = report.warnings;
  out["totalAllocatedBytes"] = report.totalAllocatedBytes;
  out["failure"] = report.failure ? Json(*report.failure) : Json(nullptr);
  out["unfinishedRoots"] = report.unfinishedRoots;
}

namespace json {

std::expected<ScanRequest, std::string> Codec<ScanRequest>::decode(const Json& value) {
  if (!value.is_object()) return std::unexpected(type_mismatch("an object", value));
  ScanRequest request;
  Fields fields(value);
  fields.required("paths", request.paths);
  // The error is taken from finish, so the request must not be returned before this check.
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return request;
}

}  // namespace json
}  // namespace corvell
