#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/host_handle.h"
#include "system/artifact_rules.h"
#include "system/measure_path.h"
#include "system/scan_progress.h"
#include "system/scan_report.h"

namespace corvell {

// The deepest level below a root that a scan visits.
inline constexpr std::size_t kScanDepth = 16;

// Walk errors stop adding warnings once the list holds this many.
inline constexpr std::size_t kWarningCap = 20;

// The finding for a path that a rule matched: measured, and dropped when it holds no bytes or is
// a temporary item younger than 7 whole days.
[[nodiscard]] std::optional<ScanArtifact> make_finding(const std::filesystem::path& path,
                                                       const RuleMatch& rule);

// The same from a measurement already taken.
[[nodiscard]] std::optional<ScanArtifact> finding_from(const std::filesystem::path& path,
                                                       const RuleMatch& rule,
                                                       const Measurement& measured);

// Scans the requested folders: resolves them into roots (missing and protected ones with a
// warning, nested ones silently), walks each, applies the rules, measures the findings and
// returns them sorted for display. `quarantine_folder` is never scanned. Progress goes to `sink`.
// The folders are walked by `workers` threads (0: one per core); the report and the events are
// the same whatever their number.
[[nodiscard]] ScanReport run_scan(const std::vector<std::string>& paths,
                                  const std::filesystem::path& quarantine_folder,
                                  const ProgressSink& sink, std::size_t workers = 0);

// The progress sink that sends "scan-progress" events through the host.
[[nodiscard]] ProgressSink host_progress_sink(const HostHandle& host);

}  // namespace corvell
