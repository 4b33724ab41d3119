/*
 * Walks a folder tree with an explicit stack of open directory readers in place of recursion. All
 * frames share one path text: it is cut back to the folder's length before the next name is
 * appended, so the views given to the visitor hold only during that visit. The visitor's answer,
 * the entry's kind and the depth limit together decide whether a child folder is opened and
 * pushed; an exhausted folder is popped.
 */
#include "system/tree_walker.h"

#include <vector>

namespace corvell {
namespace {

using platform::EntryKind;

EntryKind entry_kind_of(const platform::Metadata& metadata) {
  switch (metadata.kind) {
    case platform::FileKind::file:
      return EntryKind::file;
    case platform::FileKind::directory:
      return EntryKind::directory;
    case platform::FileKind::link:
      return EntryKind::link;
    case platform::FileKind::other:
      break;
  }
  return EntryKind::other;
}

// One open folder of the walk and where its path ends in the shared path text.
struct Frame {
  platform::DirectoryReader reader;
  std::size_t path_length;
  std::size_t depth;
};

}  // namespace

WalkEntry::WalkEntry(platform::NativeStringView path, platform::NativeStringView name,
                     platform::NativeStringView parent, std::size_t depth, platform::EntryKind kind,
                     const platform::DirectoryReader* folder,
                     const platform::DirectoryEntry* listed)
    : path_(path),
      name_(name),
      parent_(parent),
      depth_(depth),
      kind_(kind),
      folder_(folder),
      listed_(listed) {}

// The first call keeps its result, a failure included, so later calls give the same answer. A
// listed entry is asked through its open folder; the root, built with null pointers, is asked by
// path. Folder, entry and path are borrowed, so the first call must come while the visit is
// running.
const platform::OsResult<platform::Metadata>& WalkEntry::metadata() const {
  if (!metadata_) {
    if (folder_ != nullptr && listed_ != nullptr) {
      metadata_ = folder_->entry_metadata(*listed_);
    } else {
      metadata_ = platform::link_metadata(std::filesystem::path(path_));
    }
  }
  return *metadata_;
}

void walk_tree(const std::filesystem::path& root, std::optional<std::size_t> max_depth,
               WalkVisitor& visitor) {
  platform::NativeString path = root.native();
  auto root_metadata = platform::link_metadata(root);
  if (!root_metadata) {
    visitor.failed(path, root_metadata.error());
    return;
  }
  WalkEntry root_entry(path, {}, {}, 0, entry_kind_of(*root_metadata), nullptr, nullptr);
  const WalkStep root_step = visitor.visit(root_entry);
  if (!root_metadata->is_directory() || root_step == WalkStep::skip) return;
  if (max_depth && *max_depth == 0) return;

  auto root_reader = platform::DirectoryReader::open(root);
  if (!root_reader) {
    visitor.failed(path, root_reader.error());
    return;
  }
  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(*root_reader), path.size(), 0});

  while (!stack.empty()) {
    Frame& frame = stack.back();
    // An empty outer value means the folder is exhausted. An error inside it belongs to the
    // listing, so it is reported with the folder's path and the same reader is asked again.
    auto next = frame.reader.next();
    if (!next) {
      stack.pop_back();
      continue;
    }
    path.resize(frame.path_length);
    if (!*next) {
      visitor.failed(path, next->error());
      continue;
    }
    const platform::DirectoryEntry& listed = **next;
    // A root such as "/" already ends in a separator: "/" and "etc" give "/etc", while "/a" and
    // "b" give "/a/b".
    if (path.empty() || !platform::is_path_separator(path.back())) {
      path.push_back(std::filesystem::path::preferred_separator);
    }
    const std::size_t name_start = path.size();
    path.append(listed.name);

    EntryKind kind = listed.kind;
    if (kind == EntryKind::unknown) {
      auto metadata = frame.reader.entry_metadata(listed);
      if (!metadata) {
        visitor.failed(path, metadata.error());
        continue;
      }
      kind = entry_kind_of(*metadata);
    }
    const std::size_t depth = frame.depth + 1;
    const platform::NativeStringView view(path);
    platform::NativeStringView parent = view.substr(0, frame.path_length);
    if (parent.empty()) parent = view.substr(0, 1);  // the root folder "/"
    const WalkEntry entry(view, view.substr(name_start), parent, depth, kind, &frame.reader,
                          &listed);
    const WalkStep step = visitor.visit(entry);
    if (kind != EntryKind::directory || step == WalkStep::skip) continue;
    // With a limit of 1 the root's children, at depth 1, are visited but not opened.
    if (max_depth && depth >= *max_depth) continue;
    auto child = frame.reader.open_child(listed);
    if (!child) {
      visitor.failed(path, child.error());
      continue;
    }
    // `frame` is not used past this point: the push may move it.
    stack.push_back(Frame{std::move(*child), path.size(), depth});
  }
}

}  // namespace corvell
