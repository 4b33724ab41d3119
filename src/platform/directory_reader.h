#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/file_system.h"
#include "platform/os_error.h"

namespace corvell::platform {

// What a directory listing says about an entry without asking for its metadata.
enum class EntryKind { file, directory, link, other, unknown };

struct DirectoryEntry {
  std::filesystem::path::string_type name;  // native name, never "." or ".."
  EntryKind kind = EntryKind::unknown;
  // What the listing itself said about the entry, where the system's listing carries metadata
  // (Windows); then `entry_metadata` answers from it without asking the system again.
  std::optional<Metadata> listed;
};

// One open directory, listed in the order the file system gives. Children can be opened relative
// to it, so a walk never resolves a long path twice and never follows a link it did not ask for.
class DirectoryReader {
 public:
  struct Handle;

  static OsResult<DirectoryReader> open(const std::filesystem::path& path);

  DirectoryReader(DirectoryReader&&) noexcept;
  DirectoryReader& operator=(DirectoryReader&&) noexcept;
  ~DirectoryReader();

  // The next entry; nullopt at the end; an error when the listing itself fails (the reader then
  // reports the end next time).
  std::optional<OsResult<DirectoryEntry>> next();

  // Metadata of an entry of this directory, not following a link at the entry. Depends only on
  // the entry and the open directory, never on what `next` read since: any thread may ask, for
  // any entry this reader listed, while another goes on listing.
  [[nodiscard]] OsResult<Metadata> entry_metadata(const DirectoryEntry& entry) const;

  // Opens a child directory; fails (rather than follows) when the child is a link.
  [[nodiscard]] OsResult<DirectoryReader> open_child(const DirectoryEntry& entry) const;

  // Whether something exists at a path relative to this directory ("name" or "child/name" with
  // the platform's separator), links followed; any error answers no. The lookup starts at the
  // open directory, never at the root of the path.
  [[nodiscard]] bool holds(const std::filesystem::path::string_type& relative) const;

 private:
  explicit DirectoryReader(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace corvell::platform
