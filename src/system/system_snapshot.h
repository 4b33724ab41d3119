#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/json.h"
#include "platform/volumes.h"

namespace corvell {

// How full the system drive is and how much the quarantine holds.
struct SystemSnapshot {
  std::string driveName;
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;
  std::uint64_t quarantineBytes = 0;
  // Bytes the quarantined items occupy on disk (a record without the figure counts its size).
  std::uint64_t quarantineAllocatedBytes = 0;

  bool operator==(const SystemSnapshot&) const = default;
};

// Members driveName, totalBytes, availableBytes, quarantineBytes, then `platform`: the
// platform's names for the page (PlatformNames of this build's layout and the drive), then
// quarantineAllocatedBytes.
void to_json(Json& out, const SystemSnapshot& snapshot);

// The drive part of a snapshot: the volume mounted at the root of `system_drive` (the
// "SystemDrive" value, or nullopt when it is not set or not text), else the first volume, else
// the root itself with zero sizes. `quarantineBytes` is left 0.
[[nodiscard]] SystemSnapshot describe_system_drive(const std::vector<platform::VolumeInfo>& volumes,
                                                   const std::optional<std::string>& system_drive);

// One quarantined item as the snapshot counts it: its size and the bytes it occupies on disk.
struct QuarantinedSize {
  std::uint64_t sizeBytes = 0;
  std::uint64_t allocatedBytes = 0;
};

// The snapshot of get_system_snapshot: the system drive from a fresh volume list and the sums of
// the quarantined items' sizes.
[[nodiscard]] SystemSnapshot take_system_snapshot(std::span<const QuarantinedSize> items);

}  // namespace corvell
