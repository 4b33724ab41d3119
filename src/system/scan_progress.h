#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/json.h"

namespace corvell {

// Payload of the event "scan-progress".
struct ScanProgress {
  std::string stage;  // "准备扫描", "正在扫描", "正在汇总结果" or "扫描完成"
  std::string currentRoot;
  std::uint64_t completedRoots = 0;
  std::uint64_t totalRoots = 0;
  std::uint64_t scannedEntries = 0;
  std::uint8_t percent = 0;
  // Bytes of the files counted in scannedEntries. Exact in the events at a root's start and end
  // and after; while folders are walked by several threads it is what they have counted so far.
  std::uint64_t scannedBytes = 0;

  bool operator==(const ScanProgress&) const = default;
};

// Members in this order: stage, currentRoot, completedRoots, totalRoots, scannedEntries, percent,
// scannedBytes.
void to_json(Json& out, const ScanProgress& progress);

inline constexpr char kScanProgressEvent[] = "scan-progress";

// Receives the progress of one scan, on the scan's thread.
using ProgressSink = std::function<void(const ScanProgress&)>;

// What a scan has counted at the moment of an event.
struct ScanCounts {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// Builds the events of one scan of `total_roots` roots and hands them to the sink. A sink that
// throws is ignored: sending never fails the scan.
class ProgressReporter {
 public:
  ProgressReporter(ProgressSink sink, std::uint64_t total_roots);

  void preparing();
  void root_started(std::uint64_t index, const std::string& root, ScanCounts counts);
  void walking(std::uint64_t index, const std::string& root, ScanCounts counts,
               std::uint64_t root_entries);
  void root_finished(std::uint64_t index, const std::string& root, ScanCounts counts);
  void summarising(ScanCounts counts);
  void finished(ScanCounts counts);

 private:
  void send(std::string_view stage, const std::string& root, std::uint64_t completed,
            ScanCounts counts, std::uint8_t percent);

  ProgressSink sink_;
  std::uint64_t total_;
  double share_;  // 92 / total, 0 without roots
};

}  // namespace corvell
