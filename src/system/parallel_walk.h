#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace corvell {

using NativeString = platform::NativeString;
using NativeView = platform::NativeStringView;

// Where something lies in the depth-first order of its tree: the 1-based listing position of each
// folder from the tree's root down. Compared element by element (a prefix first), positions order
// entries as a one-thread depth-first walk meets them, whichever thread met them.
using WalkPosition = std::vector<std::uint32_t>;

class WalkPool;

// One entry met by a walk, below the walked folder. The kind comes from the listing (asked of the
// file system only when the listing does not say); metadata is read once, when asked for.
class FolderEntry {
 public:
  [[nodiscard]] NativeView path() const { return path_; }
  [[nodiscard]] NativeView name() const { return path_.substr(name_start_); }
  [[nodiscard]] NativeView parent() const { return parent_; }
  [[nodiscard]] std::size_t depth() const { return depth_; }
  [[nodiscard]] platform::EntryKind kind() const { return kind_; }

  // The entry's own metadata, not following a link at it.
  [[nodiscard]] const platform::OsResult<platform::Metadata>& metadata() const;

 private:
  friend class WalkPool;
  FolderEntry(NativeView path, std::size_t name_start, NativeView parent, std::size_t depth,
              platform::EntryKind kind, const std::shared_ptr<platform::DirectoryReader>& folder,
              const platform::DirectoryEntry& listed)
      : path_(path),
        name_start_(name_start),
        parent_(parent),
        depth_(depth),
        kind_(kind),
        folder_(folder),
        listed_(listed) {}

  NativeView path_;
  std::size_t name_start_;
  NativeView parent_;
  std::size_t depth_;
  platform::EntryKind kind_;
  const std::shared_ptr<platform::DirectoryReader>& folder_;
  const platform::DirectoryEntry& listed_;
  mutable std::optional<platform::OsResult<platform::Metadata>> metadata_;
};

// A folder that a walk is about to enter, as a tree that decides by what a folder holds sees it
// (WalkTree::admit).
class FolderContents {
 public:
  [[nodiscard]] NativeView path() const { return path_; }
  [[nodiscard]] NativeView name() const { return path_.substr(name_start_); }

  // Whether an entry of that name exists in the folder, links followed (letter case as the
  // platform's names compare). Answered from the folder's listing when the walk has read it
  // whole, else by a lookup relative to the open folder, or relative to the folder that listed
  // it when the folder cannot be opened or lies at the depth limit: never from the path's root.
  [[nodiscard]] bool holds(NativeView name) const;

  // The folder's own metadata, not following a link.
  [[nodiscard]] platform::OsResult<platform::Metadata> metadata() const;

 private:
  friend class WalkPool;
  FolderContents(NativeView path, std::size_t name_start,
                 const std::shared_ptr<platform::DirectoryReader>& parent,
                 const platform::DirectoryReader* opened,
                 const std::vector<platform::OsResult<platform::DirectoryEntry>>* listing)
      : path_(path), name_start_(name_start), parent_(parent), opened_(opened), listing_(listing) {}

  NativeView path_;
  std::size_t name_start_;
  const std::shared_ptr<platform::DirectoryReader>& parent_;
  const platform::DirectoryReader* opened_;                                   // null: not opened
  const std::vector<platform::OsResult<platform::DirectoryEntry>>* listing_;  // null: not whole
};

// What one walk does with the entries below its folder. Its methods are called from the pool's
// threads, possibly several at once, so they must be safe to call concurrently.
class WalkTree {
 public:
  // A tree that `inspects_folders` is asked (admit) about every folder it chose to enter.
  explicit WalkTree(std::optional<std::size_t> max_depth, bool inspects_folders = false)
      : max_depth_(max_depth), inspects_(inspects_folders) {}
  virtual ~WalkTree() = default;
  WalkTree(const WalkTree&) = delete;
  WalkTree& operator=(const WalkTree&) = delete;

  // An entry of a folder whose tag is `folder_tag`. For a directory, answer true to enter it;
  // its own entries are then visited with `child_tag`. Links are never entered.
  virtual bool visit(WalkPool& pool, const FolderEntry& entry, const std::string& folder_tag,
                     std::string& child_tag) = 0;

  // For a tree that inspects folders: a folder its visit chose to enter (`tag` the child tag it
  // gave), once open and before any of its entries is visited; false leaves it unentered. Also
  // asked, before the failure is reported, of a folder that cannot be opened (false drops the
  // failure), and of a folder at the depth limit, which is never entered.
  virtual bool admit(WalkPool& /*pool*/, const FolderContents& /*folder*/,
                     const std::string& /*tag*/) {
    return true;
  }

  // A folder that cannot be opened (`index` 0; `position` is the folder's own) or listed, or an
  // entry whose kind cannot be read (`index` is where in the folder's listing it happened).
  virtual void failed(NativeView path, const WalkPosition& position, std::uint32_t index,
                      const platform::OsError& error) = 0;

  // Called once, on one of the pool's threads, after the last folder of the walk is done. The
  // pool does not touch the tree afterwards, so a tree may end its own life here.
  virtual void finished() {}

 private:
  friend class WalkPool;
  std::optional<std::size_t> max_depth_;  // entries deeper than this are not visited
  bool inspects_;                         // admit is asked of the folders entered
  std::atomic<std::size_t> pending_{0};   // folders of this walk not yet done
};

// A small pool of threads that walks trees with folders as units of work. Each thread walks
// depth first on its own stack and hands a folder to the shared queue only while fewer folders
// wait there than there are threads, so idle threads always find work and nothing is kept per
// entry. Folders are opened relative to their listing parent, never by following a link.
class WalkPool {
 public:
  // `workers` 0: one per processor core, at most 8.
  explicit WalkPool(std::size_t workers = 0);
  ~WalkPool();
  WalkPool(const WalkPool&) = delete;
  WalkPool& operator=(const WalkPool&) = delete;

  [[nodiscard]] std::size_t workers() const { return threads_.size(); }

  // Walks everything below the folder `root` for `tree`; the root's own entry is the caller's.
  void walk(WalkTree& tree, const std::filesystem::path& root, std::string tag = {});

  // Walks everything below each of several folders, each for its own tree, as `walk` does for
  // one: the walks are handed to the pool together, with one wake-up of its threads, so that
  // many small trees cost no more hand-over than one.
  void walk_each(const std::vector<std::pair<WalkTree*, std::filesystem::path>>& roots);
  // Walks everything below a directory met by another walk, opening it through the folder that
  // listed it; called from `WalkTree::visit`. The walk is queued for any thread, or done at once
  // on the calling thread when the queue is full.
  void walk(WalkTree& tree, const FolderEntry& entry, std::string tag = {});

  // The same for a folder that `WalkTree::admit` left unentered; called from `admit`.
  void walk(WalkTree& tree, const FolderContents& folder, std::string tag = {});

  // Waits until every walk handed to the pool is done. A walk that threw (its tree's visit, or
  // running out of memory) ends only the folders in hand on that thread, and each tree they
  // belonged to still finishes; once everything is done the first such exception is thrown here.
  void wait();

  // Waits at most `timeout`; true when every walk is done. Throws as wait() does.
  bool wait_for(std::chrono::milliseconds timeout);

 private:
  struct Job {
    WalkTree* tree = nullptr;
    std::shared_ptr<platform::DirectoryReader> parent;  // null: open `path` itself
    NativeString path;
    std::size_t name_start = 0;
    std::string tag;
    WalkPosition position;
    std::size_t depth = 0;
    bool admit = false;  // the tree's admit decides whether the folder is entered
  };
  struct Frame;

  void push(Job job);
  void work();
  void run(Job& job);
  void walk_stack(std::vector<Frame>& stack, NativeString& path);
  static void release(WalkTree& tree);
  void rethrow_failure();

  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable idle_;
  std::vector<Job> queue_;              // taken from the back: depth first
  std::atomic<std::size_t> queued_{0};  // queue_.size(), readable without the lock
  std::size_t outstanding_ = 0;         // jobs queued or running
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first exception a walk threw, until wait() throws it
  std::vector<std::thread> threads_;
};

}  // namespace corvell
