#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace corvell::platform {

using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

enum class FileKind { file, directory, link, other };

// What the file system says about one entry. `link` means a symbolic link or junction (a name
// surrogate); it is only ever reported by the functions that do not follow links.
struct Metadata {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  std::optional<FileTime> modified;  // last-write time, when the system gives one
  std::uint64_t allocated = 0;       // bytes the entry occupies on disk (its allocation)
  std::uint64_t links = 1;           // hard links to the entry; 0 when the system did not say
  std::uint64_t volume = 0;          // with `file_index`, the entry's identity on this machine
  std::uint64_t file_index = 0;
  // Whether the entry belongs to the user the process runs as (Linux: its owner is the effective
  // user; Windows: always, since the folders scanned are the user's own).
  bool mine = true;

  [[nodiscard]] bool is_directory() const { return kind == FileKind::directory; }
  [[nodiscard]] bool is_file() const { return kind == FileKind::file; }
  [[nodiscard]] bool is_link() const { return kind == FileKind::link; }
};

// Metadata with links followed.
[[nodiscard]] OsResult<Metadata> metadata(const std::filesystem::path& path);

// Metadata of the entry itself, without following a link at the path.
[[nodiscard]] OsResult<Metadata> link_metadata(const std::filesystem::path& path);

// The fully resolved absolute form of an existing path (the system's final path).
[[nodiscard]] OsResult<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Creates one folder; fails when it exists or its parent is missing.
[[nodiscard]] OsResult<void> create_directory(const std::filesystem::path& path);

// Creates a folder and every missing folder above it; an existing folder is fine.
[[nodiscard]] OsResult<void> create_directories(const std::filesystem::path& path);

// Renames within one volume. Never replaces anything: fails when the destination exists
// (including a dangling link) and fails across volumes instead of copying.
[[nodiscard]] OsResult<void> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

// Why a bounded read gave no bytes: the system's error, or a refusal of what the name holds.
struct ReadError {
  enum class Reason { system, not_regular, too_large };
  Reason reason = Reason::system;
  OsError system;           // when `reason` is `system`
  std::uint64_t limit = 0;  // when `reason` is `too_large`

  // The system's error text, "not a regular file (a folder, pipe, socket or device)" or
  // "larger than {limit} bytes".
  [[nodiscard]] std::string text() const;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

// Reads a whole regular file of at most `max_bytes`, following links. Never waits: a pipe,
// socket or device is refused at once without reading a byte, and no more than `max_bytes` are
// ever read.
[[nodiscard]] ReadResult<std::string> read_file(const std::filesystem::path& path,
                                                std::uint64_t max_bytes);

// Creates or truncates a file and writes all bytes.
[[nodiscard]] OsResult<void> write_file(const std::filesystem::path& path, std::string_view bytes);

// Removes a file or a link (never what a link points to).
[[nodiscard]] OsResult<void> remove_file(const std::filesystem::path& path);

// Removes a file, link or folder with everything below it. Links are removed as links and
// never followed; read-only entries are removed too. Stops at the first failure, leaving what it
// could not remove.
[[nodiscard]] OsResult<void> remove_tree(const std::filesystem::path& path);

// Fills the buffer from the system's cryptographic random source.
[[nodiscard]] OsResult<void> random_bytes(std::span<std::byte> out);

}  // namespace corvell::platform
