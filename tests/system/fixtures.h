#pragma once

// Small helpers for building scan fixtures: folders, sparse files and chosen modification times.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "common/time_text.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace corvell::testing {

inline constexpr std::uint64_t kMiB = 1024ULL * 1024;
inline constexpr std::uint64_t kGiB = 1024ULL * kMiB;

inline std::chrono::hours days(int count) {
  return std::chrono::hours(24 * count);
}

// Sets the last-write time of an entry (not following a link) to now minus `age`.
inline void set_age(const std::filesystem::path& path, std::chrono::seconds age) {
  set_last_write_time(path, std::chrono::system_clock::now() - age);
}

// A file of the given apparent size that takes no room on disk, last written `age` ago.
inline void sparse_file(const std::filesystem::path& path, std::uint64_t size,
                        std::chrono::seconds age) {
  std::filesystem::create_directories(path.parent_path());
  create_sparse_file(path, size);
  set_age(path, age);
}

// A file with content, last written `age` ago.
inline void aged_file(const std::filesystem::path& path, const std::string& content,
                      std::chrono::seconds age) {
  write_text(path, content);
  set_age(path, age);
}

// The info file the desktop trash keeps for its item `name` (in `data`/Trash, `data` being the
// user's data folder), deleted `age` ago; returns where the item itself lies.
inline std::filesystem::path trash_info(const std::filesystem::path& data, const std::string& name,
                                        std::chrono::seconds age) {
  const auto deleted = rfc3339_utc(std::chrono::system_clock::now() - age).substr(0, 19);
  write_text(data / "Trash" / "info" / (name + ".trashinfo"),
             "[Trash Info]\nPath=/home/me/" + name + "\nDeletionDate=" + deleted + "\n");
  return data / "Trash" / "files" / name;
}

}  // namespace corvell::testing
