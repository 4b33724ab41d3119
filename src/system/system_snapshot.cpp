/*
 * Builds the picture of the system drive and the quarantine, and writes it as JSON. The drive part
 * comes first, chosen from the mounted volumes; the quarantine's sums are then added to that same
 * snapshot, in total and per volume. The platform's names are not kept in the snapshot but worked
 * out from its drive name when it is converted.
 */
#include "system/system_snapshot.h"

#include <algorithm>

#include "common/saturating.h"
#include "common/unicode.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "system/path_comparison.h"
#include "system/platform_names.h"

namespace corvell {
namespace {

constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// The drive with every trailing separator removed, then one separator: "C:" and "C:\" give "C:\"
// on Windows, "/" gives "/" here.
std::string drive_root(std::string drive) {
  while (!drive.empty() && (drive.back() == kSeparator || drive.back() == '\\')) drive.pop_back();
  // An empty drive also ends here as a lone separator, so the result is never empty.
  return drive + kSeparator;
}

}  // namespace

void to_json(Json& out, const SystemSnapshot& snapshot) {
  out = Json::object();
  out["driveName"] = snapshot.driveName;
  out["totalBytes"] = snapshot.totalBytes;
  out["availableBytes"] = snapshot.availableBytes;
  out["quarantineBytes"] = snapshot.quarantineBytes;
  out["platform"] = platform_names(platform::home_layout(), snapshot.driveName);
  out["quarantineAllocatedBytes"] = snapshot.quarantineAllocatedBytes;
  auto volumes = Json::array();
  for (const auto& volume : snapshot.quarantineVolumes) {
    volumes.push_back(
        Json{{"volume", volume.volume}, {"bytes", volume.bytes}, {"items", volume.items}});
  }
  out["quarantineVolumes"] = std::move(volumes);
  out["quarantineOfflineItems"] = snapshot.quarantineOfflineItems;
}

SystemSnapshot describe_system_drive(const std::vector<platform::VolumeInfo>& volumes,
                                     const std::optional<std::string>& system_drive) {
  // A value that is not valid UTF-8 is treated like a missing one, because the root is turned into
  // a path and may become the drive name shown.
  const auto root = drive_root(system_drive && is_valid_utf8(*system_drive) ? *system_drive : "C:");
  // Points into the caller's list, which stays unchanged for the whole call.
  const platform::VolumeInfo* chosen = nullptr;
  for (const auto& volume : volumes) {
    // Equal component by component: each lies inside the other.
    const auto wanted = platform::path_from_text(root);
    if (is_same_or_inside(volume.mount_point, wanted) &&
        is_same_or_inside(wanted, volume.mount_point)) {
      chosen = &volume;
      break;
    }
  }
  // With this fallback the name and the sizes both describe the first volume, not the drive asked
  // for.
  if (chosen == nullptr && !volumes.empty()) chosen = &volumes.front();
  SystemSnapshot snapshot;
  snapshot.driveName = chosen != nullptr ? platform::path_text(chosen->mount_point) : root;
  if (chosen != nullptr) {
    snapshot.totalBytes = chosen->total_bytes;
    snapshot.availableBytes = chosen->available_bytes;
  }
  return snapshot;
}

SystemSnapshot take_system_snapshot(std::span<const QuarantinedSize> items,
                                    std::uint64_t offline_items) {
  auto snapshot = describe_system_drive(platform::list_volumes(),
                                        platform::user_folder_variable("SystemDrive"));
  for (const auto& item : items) {
    // Saturating sums stay at the largest value instead of wrapping round to a small one.
    snapshot.quarantineBytes = saturating_add(snapshot.quarantineBytes, item.sizeBytes);
    snapshot.quarantineAllocatedBytes =
        saturating_add(snapshot.quarantineAllocatedBytes, item.allocatedBytes);
    auto& volumes = snapshot.quarantineVolumes;
    // A linear search keeps the volumes in the order they first appear. Items of 5, 7 and 2 bytes
    // on volumes A, B and A give A with 7 bytes and 2 items, then B with 7 bytes and 1 item.
    auto held = std::find_if(volumes.begin(), volumes.end(),
                             [&](const auto& volume) { return volume.volume == item.volume; });
    // Inserting may move the list's storage, so the iterator is replaced by the one insert returns
    // before it is used below.
    if (held == volumes.end()) held = volumes.insert(volumes.end(), {item.volume, 0, 0});
    held->bytes = saturating_add(held->bytes, item.sizeBytes);
    ++held->items;
  }
  // Passed through as a count; it adds nothing to the byte sums above.
  snapshot.quarantineOfflineItems = offline_items;
  return snapshot;
}

}  // namespace corvell
