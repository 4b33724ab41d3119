#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "quarantine/quarantine_entry.h"

namespace corvell {

// The refusal of a move whose item cannot be kept on its own volume.
inline constexpr char kOtherVolume[] = "隔离目录与该路径不在同一磁盘上，无法移动";

// Where the quarantine keeps its items: the folder on the home volume, and on every other volume
// a folder of that volume's own (a move is a rename and never copies). An index in the local
// application folder remembers which volumes have one, so that listing never searches the mounts.
struct QuarantinePlaces {
  std::filesystem::path home;   // the quarantine folder in the local application folder
  std::filesystem::path index;  // the index folder; empty: other volumes are never used
};

// One volume's quarantine folder as the index remembers it: one small file per volume, so that
// two windows never write the same file for different volumes.
struct IndexedVolume {
  std::string volume;       // the volume's top folder (mount point or drive root)
  std::string folder;       // its quarantine folder
  std::uint64_t items = 0;  // the items it held when last listed
};

// The volumes the index remembers; unreadable or foreign files are left out.
[[nodiscard]] std::vector<IndexedVolume> read_volume_index(const std::filesystem::path& index);

// Records a volume's quarantine folder (and its item count) in the index: written under a
// temporary name and renamed into place, so that the file is always whole.
[[nodiscard]] std::expected<void, std::string> remember_volume(const std::filesystem::path& index,
                                                               const IndexedVolume& volume);

// One quarantine folder that can be used now.
struct QuarantineVolume {
  std::filesystem::path folder;
  std::string volume;  // the top folder of the volume that holds it, as text
  bool home = false;
};

// The quarantine folders mounted now: the home folder first, then the index's volumes whose
// folder is on its volume now; and how many items the index knows of on the others.
struct MountedQuarantine {
  std::vector<QuarantineVolume> folders;
  std::uint64_t offline_items = 0;
};
[[nodiscard]] MountedQuarantine mounted_quarantine(const QuarantinePlaces& places);

// Every listed item of every mounted volume, newest first, each with its volume; and the items
// the index knows of on volumes that are not mounted now. Fails only when the home folder cannot
// be listed; a volume whose folder cannot be listed counts as not mounted.
struct QuarantineListing {
  std::vector<QuarantineEntry> entries;
  std::uint64_t offline_items = 0;
};
[[nodiscard]] std::expected<QuarantineListing, std::string> list_quarantine_places(
    const QuarantinePlaces& places);

// The quarantine folder for something inside `parent` (an existing folder, as the system resolves
// it): the home folder when it lies on the home folder's volume, else that volume's folder, made
// and remembered in the index first. The error says why none can be kept there
// ("隔离目录与该路径不在同一磁盘上，无法移动：" and the reason).
[[nodiscard]] std::expected<QuarantineVolume, std::string> quarantine_folder_for(
    const QuarantinePlaces& places, const std::filesystem::path& parent);

}  // namespace corvell
