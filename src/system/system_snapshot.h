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

// What the quarantine holds on one volume.
struct QuarantineVolumeBytes {
  std::string volume;  // the volume's top folder (mount point or drive root)
  std::uint64_t bytes = 0;
  std::uint64_t items = 0;

  bool operator==(const QuarantineVolumeBytes&) const = default;
};

// How full the system drive is and how much the quarantine holds.
struct SystemSnapshot {
  std::string driveName;
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;
  std::uint64_t quarantineBytes = 0;
  // Bytes the quarantined items occupy on disk (a record without the figure counts its size).
  std::uint64_t quarantineAllocatedBytes = 0;
  // The quarantine's bytes per mounted volume that holds items, in the order first listed.
  std::vector<QuarantineVolumeBytes> quarantineVolumes = {};
  // Items on volumes that are not mounted now (as the quarantine's index last counted them).
  std::uint64_t quarantineOfflineItems = 0;

  bool operator==(const SystemSnapshot&) const = default;
};

// Members driveName, totalBytes, availableBytes, quarantineBytes, then `platform`: the
// platform's names for the page (PlatformNames of this build's layout and the drive), then
// quarantineAllocatedBytes, quarantineVolumes ([{volume, bytes, items}]) and
// quarantineOfflineItems.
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
  std::string volume;  // the volume that holds it
};

// The snapshot of get_system_snapshot: the system drive from a fresh volume list and the sums of
// the quarantined items' sizes.
[[nodiscard]] SystemSnapshot take_system_snapshot(std::span<const QuarantinedSize> items,
                                                  std::uint64_t offline_items = 0);

}  // namespace corvell
