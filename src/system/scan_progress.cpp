/*
 * Turns the steps of a scan into progress events with a percentage. Preparing stands at 3, the
 * roots share the stretch from 4 to 96 equally, summarising is 98 and the end is 100. Each step
 * works out its own numbers and passes them to one private method, the only place that calls the
 * sink.
 */
#include "system/scan_progress.h"

#include <algorithm>
#include <cmath>

namespace corvell {
namespace {

// Rounds first, then limits, so the cast to a byte gets a whole number between the two bounds.
std::uint8_t clamped(double value, double low, double high) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), low, high));
}

}  // namespace

void to_json(Json& out, const ScanProgress& progress) {
  out = Json::object();
  out["stage"] = progress.stage;
  out["currentRoot"] = progress.currentRoot;
  out["completedRoots"] = progress.completedRoots;
  out["totalRoots"] = progress.totalRoots;
  out["scannedEntries"] = progress.scannedEntries;
  out["percent"] = progress.percent;
  out["scannedBytes"] = progress.scannedBytes;
}

ProgressReporter::ProgressReporter(ProgressSink sink, std::uint64_t total_roots)
    : sink_(std::move(sink)),
      total_(total_roots),
      share_(total_roots == 0 ? 0.0 : 92.0 / static_cast<double>(total_roots)) {}

// Without roots there is nothing to wait for, so the first event already says 100.
void ProgressReporter::preparing() {
  send("准备扫描", {}, 0, {}, total_ > 0 ? 3 : 100);
}

void ProgressReporter::root_started(std::uint64_t index, const std::string& root,
                                    ScanCounts counts) {
  send("正在扫描", root, index, counts, clamped(4.0 + static_cast<double>(index) * share_, 4, 95));
}

void ProgressReporter::walking(std::uint64_t index, const std::string& root, ScanCounts counts,
                               std::uint64_t root_entries) {
  // The number of entries in a root is not known ahead, so the curve nears 85% of the root's share
  // without passing it. With 4 roots a share is 23: at index 1 after 3000 entries this is about
  // 12.4, so the event says 39, and finishing that root moves it to 50.
  const double walked =
      0.85 * share_ * (1.0 - std::exp(-static_cast<double>(root_entries) / 3000.0));
  send("正在扫描", root, index, counts,
       clamped(4.0 + static_cast<double>(index) * share_ + walked, 4, 95));
}

void ProgressReporter::root_finished(std::uint64_t index, const std::string& root,
                                     ScanCounts counts) {
  // The finished root counts as completed, hence index + 1. The last root reaches 4 + 92 = 96, so
  // the upper limit is one higher than while walking.
  send("正在扫描", root, index + 1, counts,
       clamped(4.0 + static_cast<double>(index + 1) * share_, 4, 96));
}

void ProgressReporter::summarising(ScanCounts counts) {
  send("正在汇总结果", {}, total_, counts, 98);
}

void ProgressReporter::finished(ScanCounts counts) {
  send("扫描完成", {}, total_, counts, 100);
}

void ProgressReporter::send(std::string_view stage, const std::string& root,
                            std::uint64_t completed, ScanCounts counts, std::uint8_t percent) {
  if (!sink_) return;
  try {
    sink_(ScanProgress{std::string(stage), root, completed, total_, counts.entries, percent,
                       counts.bytes});
  } catch (...) {
    // Progress is fire-and-forget.
  }
}

}  // namespace corvell
