#pragma once

// Small helpers for building scan fixtures: folders, sparse files and chosen modification times.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace corvell::testing {

inline constexpr std::uint64_t kMiB = 1024ULL * 1024;
inline constexpr std::uint64_t kGiB = 1024ULL * kMiB;

inline std::chrono::hours days(int count) {
  return std::chrono::hours(24 * count);
}

// Sets the last-write time of an entry (not following a link) to now minus `age`.
inline void set_age(const std::filesystem::path& path, std::chrono::seconds age) {
  const auto when = std::chrono::system_clock::now() - age;
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  struct timespec times[2];
  times[0].tv_sec = seconds.count();
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed for " + path.string());
  }
}

// A file of the given apparent size that takes no room on disk, last written `age` ago.
inline void sparse_file(const std::filesystem::path& path, std::uint64_t size,
                        std::chrono::seconds age) {
  std::filesystem::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open failed for " + path.string());
  const int truncated = ::ftruncate(fd, static_cast<off_t>(size));
  ::close(fd);
  if (truncated != 0) throw std::runtime_error("ftruncate failed for " + path.string());
  set_age(path, age);
}

// A file with content, last written `age` ago.
inline void aged_file(const std::filesystem::path& path, const std::string& content,
                      std::chrono::seconds age) {
  write_text(path, content);
  set_age(path, age);
}

}  // namespace corvell::testing
