#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/file_system.h"

namespace corvell {

// What a path holds: bytes, entries and the latest last-write time met.
struct Measurement {
  std::uint64_t sizeBytes = 0;
  std::uint64_t itemCount = 0;  // 1 for a file; for a directory the entries below it
  std::optional<platform::FileTime> latest;

  bool operator==(const Measurement&) const = default;
};

// Measures a file, or a directory with everything below it (no depth limit, links never
// followed, sizes summed without overflow). Errors are ignored: what could be read is counted.
[[nodiscard]] Measurement measure_path(const std::filesystem::path& path);

}  // namespace corvell
