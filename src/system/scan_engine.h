#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/artifact_rules.h"
#include "system/measure_path.h"
#include "system/scan_progress.h"
#include "system/scan_report.h"

namespace corvell {

// The deepest level below a root that a scan visits.
inline constexpr std::size_t kScanDepth = 16;

// Walk errors stop adding warnings once the list holds this many.
inline constexpr std::size_t kWarningCap = 20;

// The finding for a path that a rule matched, from its measurement: dropped when it holds no
// bytes or is a temporary item younger than 7 whole days.
[[nodiscard]] std::optional<ScanArtifact> finding_from(const std::filesystem::path& path,
                                                       const RuleMatch& rule,
                                                       const Measurement& measured);

// Looks at each plain file a scan's walk meets, by name, on the walk's thread. Only tests hand
// one in: a probe that throws fails the walk of its root as any fault of the walk would.
using FileProbe = std::function<void(std::string_view name)>;

// Scans the requested folders: resolves them into roots (missing and protected ones with a
// warning, nested ones silently), walks each, applies the rules, measures the findings and
// returns them sorted for display. `quarantine_folder` is never scanned. Progress goes to `sink`.
// The folders are walked by `workers` threads (0: one per core); the report and the events are
// the same whatever their number. A root whose walk fails (an exception, such as running out of
// memory) stops the scan: the report then holds what the roots before it found, the failure
// ("扫描任务异常终止：" and its description) and the roots not finished. Each finding of a project
// rule is given its project, unless `with_projects` is false (the benchmark's baseline).
[[nodiscard]] ScanReport run_scan(const std::vector<std::string>& paths,
                                  const std::filesystem::path& quarantine_folder,
                                  const ProgressSink& sink, std::size_t workers = 0,
                                  const FileProbe& probe = {}, bool with_projects = true);

}  // namespace corvell
