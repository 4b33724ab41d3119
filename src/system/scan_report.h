#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "system/project_info.h"

namespace corvell {

// Argument of scan_artifacts: the folders to scan, in order.
struct ScanRequest {
  std::vector<std::string> paths;
};

// One finding.
struct ScanArtifact {
  std::string id;    // path_id of path
  std::string name;  // last component (may be empty)
  std::string path;  // in the canonical form of its root
  std::string category;
  std::string source;
  std::string description;
  std::string risk;
  std::string riskReason;
  std::uint64_t sizeBytes = 0;
  std::uint64_t itemCount = 0;
  std::optional<std::string> modifiedAt;  // RFC 3339, UTC
  std::optional<std::int64_t> ageDays;
  bool selectedByDefault = false;
  std::uint64_t allocatedBytes = 0;                   // bytes the finding occupies on disk
  std::optional<ProjectInfo> project = std::nullopt;  // the project it belongs to, if any

  bool operator==(const ScanArtifact&) const = default;
};

// The result of scan_artifacts.
struct ScanReport {
  std::vector<ScanArtifact> artifacts;
  std::uint64_t totalSizeBytes = 0;
  std::uint64_t rootsScanned = 0;
  std::uint64_t scannedEntries = 0;
  std::uint64_t durationMs = 0;
  std::vector<std::string> warnings;
  std::uint64_t totalAllocatedBytes = 0;  // sum of allocatedBytes over artifacts
  // Why the scan stopped before its last root, or none when it finished. A scan that stopped
  // holds the findings, entries and warnings of the roots it finished.
  std::optional<std::string> failure;
  std::vector<std::string> unfinishedRoots;  // the roots not finished, in order
};

void to_json(Json& out, const ScanArtifact& artifact);
void to_json(Json& out, const ScanReport& report);

namespace json {
template <>
struct Codec<ScanRequest> {
  static std::expected<ScanRequest, std::string> decode(const Json& value);
};
}  // namespace json

}  // namespace corvell
