#pragma once

// Metadata from what the Windows file services report, for the Windows platform layer only.

#include <windows.h>

#include "platform/directory_reader.h"
#include "platform/file_system.h"

namespace corvell::platform {

// Any reparse point (symbolic link, junction, mount point or any other tag) is a link: it is
// never followed by a walk, a measurement or a removal.
[[nodiscard]] inline FileKind file_kind_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::other;
  return FileKind::file;
}

[[nodiscard]] inline EntryKind entry_kind_of(DWORD attributes) {
  switch (file_kind_of(attributes)) {
    case FileKind::file:
      return EntryKind::file;
    case FileKind::directory:
      return EntryKind::directory;
    case FileKind::link:
      return EntryKind::link;
    case FileKind::other:
      break;
  }
  return EntryKind::other;
}

// A FILETIME (100-nanosecond steps since 1601) as a time point; none for the zero time.
[[nodiscard]] inline std::optional<FileTime> file_time_of(const FILETIME& time) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  if (ticks == 0) return std::nullopt;
  constexpr std::int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in FILETIME steps
  const auto since_unix = static_cast<std::int64_t>(ticks) - kUnixEpochTicks;
  return FileTime(std::chrono::nanoseconds(since_unix * 100));
}

[[nodiscard]] inline Metadata metadata_of(DWORD attributes, DWORD size_high, DWORD size_low,
                                          const FILETIME& last_write) {
  Metadata metadata;
  metadata.kind = file_kind_of(attributes);
  if (metadata.kind == FileKind::file) {
    metadata.size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  }
  metadata.modified = file_time_of(last_write);
  return metadata;
}

}  // namespace corvell::platform
