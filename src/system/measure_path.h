#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/file_system.h"
#include "system/parallel_walk.h"

namespace corvell {

// What a path holds: bytes, entries and the latest last-write time met.
struct Measurement {
  std::uint64_t sizeBytes = 0;  // apparent bytes of the files
  std::uint64_t itemCount = 0;  // 1 for a file; for a directory the entries below it
  std::optional<platform::FileTime> latest;
  std::uint64_t allocatedBytes = 0;  // bytes occupied on disk, each hard-linked file once

  bool operator==(const Measurement&) const = default;
};

// The measurement of a file from its own metadata.
[[nodiscard]] Measurement measure_file(const platform::Metadata& metadata);

// The walk that measures a directory: every entry below it is counted, files' sizes summed
// (without overflow) and the latest time kept. Errors are ignored: what could be read is counted.
class MeasuringWalk : public WalkTree {
 public:
  // `own` is the directory's own metadata, when it could be read; `entries`, when given, counts
  // every entry read, and `bytes` the apparent bytes of every file read.
  explicit MeasuringWalk(const std::optional<platform::Metadata>& own,
                         std::atomic<std::uint64_t>* entries = nullptr,
                         std::atomic<std::uint64_t>* bytes = nullptr);

  bool visit(WalkPool& pool, const FolderEntry& entry, const std::string& folder_tag,
             std::string& child_tag) override;
  void failed(NativeView, const WalkPosition&, std::uint32_t, const platform::OsError&) override {}

  // The result; complete once the walk is finished.
  [[nodiscard]] Measurement result() const;

 private:
  bool first_link(const platform::Metadata& metadata);

  std::atomic<std::uint64_t>* entries_;
  std::atomic<std::uint64_t>* bytes_;
  std::atomic<std::uint64_t> size_{0};
  std::atomic<std::uint64_t> allocated_{0};
  std::atomic<std::uint64_t> items_{0};
  std::atomic<std::int64_t> latest_;  // nanoseconds since the epoch; kNoTime when none
  std::mutex links_mutex_;
  std::set<std::pair<std::uint64_t, std::uint64_t>>
      links_;  // files with several (or uncounted) links
};

// Measures a file, or a directory with everything below it (no depth limit, links never
// followed), on the given pool.
[[nodiscard]] Measurement measure_path(const std::filesystem::path& path, WalkPool& pool);

// The same on a pool of its own.
[[nodiscard]] Measurement measure_path(const std::filesystem::path& path);

}  // namespace corvell
