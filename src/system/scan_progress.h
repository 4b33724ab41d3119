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

  bool operator==(const ScanProgress&) const = default;
};

// Members in this order: stage, currentRoot, completedRoots, totalRoots, scannedEntries, percent.
void to_json(Json& out, const ScanProgress& progress);

inline constexpr char kScanProgressEvent[] = "scan-progress";

// Receives the progress of one scan, on the scan's thread.
using ProgressSink = std::function<void(const ScanProgress&)>;

// Builds the events of one scan of `total_roots` roots and hands them to the sink. A sink that
// throws is ignored: sending never fails the scan.
class ProgressReporter {
 public:
  ProgressReporter(ProgressSink sink, std::uint64_t total_roots);

  void preparing();
  void root_started(std::uint64_t index, const std::string& root, std::uint64_t entries);
  void walking(std::uint64_t index, const std::string& root, std::uint64_t entries,
               std::uint64_t root_entries);
  void root_finished(std::uint64_t index, const std::string& root, std::uint64_t entries);
  void summarising(std::uint64_t entries);
  void finished(std::uint64_t entries);

 private:
  void send(std::string_view stage, const std::string& root, std::uint64_t completed,
            std::uint64_t entries, std::uint8_t percent);

  ProgressSink sink_;
  std::uint64_t total_;
  double share_;  // 92 / total, 0 without roots
};

}  // namespace corvell
