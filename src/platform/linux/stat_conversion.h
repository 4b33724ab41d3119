#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace corvell::platform {

// Metadata from a stat record; a symbolic link is reported as a link.
inline Metadata metadata_from_stat(const struct stat& st) {
  Metadata result;
  if (S_ISDIR(st.st_mode)) {
    result.kind = FileKind::directory;
  } else if (S_ISREG(st.st_mode)) {
    result.kind = FileKind::file;
  } else if (S_ISLNK(st.st_mode)) {
    result.kind = FileKind::link;
  } else {
    result.kind = FileKind::other;
  }
  result.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  result.modified = FileTime(std::chrono::seconds(st.st_mtim.tv_sec) +
                             std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  result.allocated = st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
  result.links = static_cast<std::uint64_t>(st.st_nlink);
  result.volume = static_cast<std::uint64_t>(st.st_dev);
  result.file_index = static_cast<std::uint64_t>(st.st_ino);
  // The process never changes its effective user: asked once, not once per entry.
  static const uid_t effective_user = ::geteuid();
  result.mine = st.st_uid == effective_user;
  return result;
}

}  // namespace corvell::platform
