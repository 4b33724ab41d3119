#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/os_error.h"

namespace corvell::platform {

// What makes one file-system object itself: its volume and its number on that volume. Two
// opens reached the same folder exactly when their identities are equal.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index_high = 0;
  std::uint64_t index_low = 0;

  bool operator==(const FileIdentity&) const = default;
};

// An open folder. Every operation with a `name` works on one entry of this folder, named by a
// single component (no separator, never "." or ".."), and never follows a link at that name: a
// link is refused (error kind `link`), or renamed and removed as the link itself. So a caller
// that reached this folder without links can work below it without ever being diverted.
class DirectoryHandle {
 public:
  struct Handle;

  // Opens a folder by path as the system resolves it (links followed). For the program's own
  // folders, whose path the user's system may route through links.
  static OsResult<DirectoryHandle> open(const std::filesystem::path& path);

  // Opens an absolute folder path one component at a time from its root without following any
  // link: a link at any component, the last one included, fails with error kind `link`; a
  // relative path, or one with "." or ".." components, fails with error kind `other`.
  static OsResult<DirectoryHandle> open_no_links(const std::filesystem::path& path);

  DirectoryHandle(DirectoryHandle&&) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&&) noexcept;
  ~DirectoryHandle();

  // The identity of this folder.
  [[nodiscard]] OsResult<FileIdentity> identity() const;

  // The folder's final path as the system resolves the open folder now (the canonical path of
  // what is held, whatever path it was opened by).
  [[nodiscard]] OsResult<std::filesystem::path> final_path() const;

  // The path of an entry of this folder as the file system spells it: the folder's final path
  // and the entry's name as the folder lists it (on Windows a name asked for in another letter
  // case, or by its short name, is answered with the name the entry was given).
  [[nodiscard]] OsResult<std::filesystem::path> stored_child_path(
      const std::filesystem::path& name) const;

  // Opens a child folder; a link there fails with error kind `link`.
  [[nodiscard]] OsResult<DirectoryHandle> open_child(const std::filesystem::path& name) const;

  // Creates a child folder; fails when the name exists.
  [[nodiscard]] OsResult<void> create_child_directory(const std::filesystem::path& name) const;

  // Metadata and identity of an entry, not following a link at it.
  [[nodiscard]] OsResult<Metadata> child_metadata(const std::filesystem::path& name) const;
  [[nodiscard]] OsResult<FileIdentity> child_identity(const std::filesystem::path& name) const;
  // Both at once, in one look where the system gives both together.
  struct ChildStatus {
    Metadata metadata;
    FileIdentity identity;
  };
  [[nodiscard]] OsResult<ChildStatus> child_status(const std::filesystem::path& name) const;

  // Reads a whole regular file of at most `max_bytes`, as read_file does; a link there fails
  // with error kind `link`.
  [[nodiscard]] ReadResult<std::string> read_child_file(const std::filesystem::path& name,
                                                        std::uint64_t max_bytes) const;

  // The same two looks at an entry inside the child folder `folder`, without opening that folder
  // apart where the system can reach the entry in one call (Linux). The read follows no link on
  // its whole way; the metadata follows none at `name`, but may pass through a link put in place
  // of `folder` since it was listed, so its answer is only a hint, checked again before anything
  // is changed.
  [[nodiscard]] ReadResult<std::string> read_file_in_child(const std::filesystem::path& folder,
                                                           const std::filesystem::path& name,
                                                           std::uint64_t max_bytes) const;
  [[nodiscard]] OsResult<Metadata> metadata_in_child(const std::filesystem::path& folder,
                                                     const std::filesystem::path& name) const;

  // Creates a new file (failing when the name exists) and writes all bytes. A failed write
  // removes the file again. The bytes reach the disk at the next flush_volume at the latest.
  [[nodiscard]] OsResult<void> write_new_file(const std::filesystem::path& name,
                                              std::string_view bytes) const;

  // Renames the entry `name` of this folder to `to_name` in `to_folder`, which must lie on the
  // same volume (error kind `cross_device` otherwise; nothing is ever copied). Never replaces
  // anything (error kind `already_exists`); a link is renamed as the link itself.
  [[nodiscard]] OsResult<void> rename_child(const std::filesystem::path& name,
                                            const DirectoryHandle& to_folder,
                                            const std::filesystem::path& to_name) const;

  // Renames a file of this folder to `to_name` in this folder, atomically replacing a file of that
  // name: at every moment the name holds either the old file or the new one.
  [[nodiscard]] OsResult<void> replace_child_file(const std::filesystem::path& name,
                                                  const std::filesystem::path& to_name) const;

  // Removes a file or a link (never what a link points to).
  [[nodiscard]] OsResult<void> remove_child_file(const std::filesystem::path& name) const;

  // Removes an empty child folder.
  [[nodiscard]] OsResult<void> remove_child_directory(const std::filesystem::path& name) const;

  // Removes an entry with everything below it; links are removed as links and never followed;
  // read-only entries are removed too. Entries that vanish meanwhile (another remover) count as
  // removed; a missing `name` itself fails with error kind `not_found`. Stops at the first
  // failure, leaving what it could not remove.
  [[nodiscard]] OsResult<void> remove_child_tree(const std::filesystem::path& name) const;

  // Makes durable everything written, created, renamed or removed so far on the volume that
  // holds this folder, so that a power loss cannot undo it or reorder it with later changes.
  [[nodiscard]] OsResult<void> flush_volume() const;

 private:
  friend class FileLock;
  explicit DirectoryHandle(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// An advisory lock on a file of a folder, shared between the program's own operations (in this
// and in other processes) and held until the object is destroyed or the process ends, however
// it ends. The file is created when missing and never removed.
class FileLock {
 public:
  struct Handle;

  // Waits until no exclusive holder is left, then holds the lock shared.
  static OsResult<FileLock> shared(const DirectoryHandle& folder,
                                   const std::filesystem::path& name);

  // Holds the lock exclusively when nobody else holds it; nullopt (at once, without waiting)
  // when someone does.
  static OsResult<std::optional<FileLock>> try_exclusive(const DirectoryHandle& folder,
                                                         const std::filesystem::path& name);

  FileLock(FileLock&&) noexcept;
  FileLock& operator=(FileLock&&) noexcept;
  ~FileLock();

 private:
  explicit FileLock(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace corvell::platform
