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

[[nodiscard]] inline std::uint64_t quad_of(const LARGE_INTEGER& value) {
  return value.QuadPart > 0 ? static_cast<std::uint64_t>(value.QuadPart) : 0;
}

// An entry's metadata from one line of a folder's listing (FileIdBothDirectoryInfo): everything
// but the number of hard links, which no listing gives (`links` 0: not known). `volume` is the
// listed folder's, which its entries share (an entry on another volume is a mount point, which
// is a link).
[[nodiscard]] inline Metadata metadata_of_listing(const FILE_ID_BOTH_DIR_INFO& info,
                                                  std::uint64_t volume) {
  Metadata metadata;
  metadata.kind = file_kind_of(info.FileAttributes);
  if (metadata.kind == FileKind::file) metadata.size = quad_of(info.EndOfFile);
  FILETIME last_write{info.LastWriteTime.LowPart, static_cast<DWORD>(info.LastWriteTime.HighPart)};
  metadata.modified = file_time_of(last_write);
  metadata.allocated = quad_of(info.AllocationSize);
  metadata.links = 0;
  metadata.volume = volume;
  metadata.file_index = static_cast<std::uint64_t>(info.FileId.QuadPart);
  return metadata;
}

// The metadata of an open entry: attributes, times, links and identity, and its allocation.
[[nodiscard]] inline OsResult<Metadata> metadata_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    return std::unexpected(last_os_error());
  }
  Metadata metadata;
  metadata.kind = file_kind_of(info.dwFileAttributes);
  if (metadata.kind == FileKind::file) {
    metadata.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  metadata.modified = file_time_of(info.ftLastWriteTime);
  metadata.allocated = quad_of(standard.AllocationSize);
  metadata.links = info.nNumberOfLinks;
  metadata.volume = info.dwVolumeSerialNumber;
  metadata.file_index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return metadata;
}

}  // namespace corvell::platform
