#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/directory_reader.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace corvell {

// What a walk asks of its visitor for a directory entry.
enum class WalkStep { enter, skip };

// One entry met by a walk. The kind comes from the directory listing (asked of the file system
// only when the listing does not say); metadata is read only when asked for, once.
class WalkEntry {
 public:
  WalkEntry(platform::NativeStringView path, platform::NativeStringView name,
            platform::NativeStringView parent, std::size_t depth, platform::EntryKind kind,
            const platform::DirectoryReader* folder, const platform::DirectoryEntry* listed);

  [[nodiscard]] platform::NativeStringView path() const { return path_; }      // native path
  [[nodiscard]] platform::NativeStringView name() const { return name_; }      // empty for the root
  [[nodiscard]] platform::NativeStringView parent() const { return parent_; }  // empty for the root
  [[nodiscard]] std::size_t depth() const { return depth_; }
  [[nodiscard]] platform::EntryKind kind() const { return kind_; }

  // The entry's own metadata, not following a link at it.
  [[nodiscard]] const platform::OsResult<platform::Metadata>& metadata() const;

 private:
  platform::NativeStringView path_;
  platform::NativeStringView name_;
  platform::NativeStringView parent_;
  std::size_t depth_;
  platform::EntryKind kind_;
  const platform::DirectoryReader* folder_;
  const platform::DirectoryEntry* listed_;
  mutable std::optional<platform::OsResult<platform::Metadata>> metadata_;
};

class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  // Every entry, the root first; for a directory the answer says whether to enter it.
  virtual WalkStep visit(const WalkEntry& entry) = 0;
  // A folder that cannot be opened or listed, or an entry whose kind cannot be read.
  virtual void failed(platform::NativeStringView path, const platform::OsError& error) = 0;
};

// Walks the tree at `root` depth first, root first, in the order the system lists each folder,
// never following a link (a root that is a link is yielded but not entered). Entries deeper than
// `max_depth` below the root are not yielded. Errors are reported and the walk goes on.
void walk_tree(const std::filesystem::path& root, std::optional<std::size_t> max_depth,
               WalkVisitor& visitor);

}  // namespace corvell
