/*
 * Walks folder trees on a fixed set of threads. A job is one folder: run() opens it, and
 * walk_stack() goes down from it with its own stack of frames, handing subfolders to the queue
 * only while few jobs wait there. Two counts decide when things end: a tree's pending_ counts its
 * folders still in hand and triggers finished(), and the pool's outstanding_ counts jobs queued or
 * running and wakes wait(). Trees that inspect folders are asked by admit() before a folder's
 * entries are visited.
 */
#include "system/parallel_walk.h"

#include <algorithm>
#include <utility>

namespace corvell {
namespace {

using platform::EntryKind;

constexpr std::size_t kMaxWorkers = 8;
// Entries of a folder read ahead for a tree that inspects folders: a folder with no more is
// judged from its listing, a larger one by lookups relative to it.
constexpr std::size_t kReadAhead = 512;

using Listing = std::vector<platform::OsResult<platform::DirectoryEntry>>;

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

bool ends_with_separator(const NativeString& path) {
  return !path.empty() && platform::is_path_separator(path.back());
}

// Whether two names of entries are the same name, as the platform compares names.
bool same_name(NativeView a, NativeView b) {
  // Folding below changes no lengths, so names of different size cannot match.
  if (a.size() != b.size()) return false;
  if (platform::names_differ_by_case()) return a == b;
  const auto lower = [](platform::NativeChar c) {
    // Only A to Z are folded; any other character must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<platform::NativeChar>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads the first entries of a folder about to be entered, stopping after a failed listing
// (the reader ends there). `whole` when the listing ended among them.
Listing read_ahead(platform::DirectoryReader& reader, bool& whole) {
  Listing listing;
  whole = false;
  // The end is noticed only by a further read: 511 entries give `whole`, exactly 512 do not.
  while (listing.size() < kReadAhead) {
    auto next = reader.next();
    if (!next) {
      whole = true;
      break;
    }
    const bool failed = !*next;
    listing.push_back(std::move(*next));
    if (failed) break;
  }
  return listing;
}

}  // namespace

// Answers from the cheapest source there is: the complete listing, else the open folder, else a
// lookup of "name/child" through the parent.
bool FolderContents::holds(NativeView name) const {
  if (listing_ != nullptr) {
    for (const auto& entry : *listing_) {
      if (!entry || !same_name(entry->name, name)) continue;
      switch (entry->kind) {
        case EntryKind::file:
        case EntryKind::directory:
        case EntryKind::other:
          return true;
        case EntryKind::link:
        case EntryKind::unknown:
          return opened_->holds(entry->name);  // where a link leads decides
      }
    }
    // A listing is handed in only when it was read to its end, so a name not found in it is
    // absent.
    return false;
  }
  if (opened_ != nullptr) return opened_->holds(NativeString(name));
  NativeString relative(this->name());
  relative.push_back(std::filesystem::path::preferred_separator);
  relative.append(name);
  return parent_->holds(relative);
}

platform::OsResult<platform::Metadata> FolderContents::metadata() const {
  return parent_->entry_metadata(
      platform::DirectoryEntry{NativeString(name()), EntryKind::directory, std::nullopt});
}

const platform::OsResult<platform::Metadata>& FolderEntry::metadata() const {
  // Looked up on first use and kept, a failure included, so a visitor that never asks costs no
  // lookup.
  if (!metadata_) metadata_ = folder_->entry_metadata(listed_);
  return *metadata_;
}

// One open folder on a thread's own stack and where its path ends in the thread's path text.
struct WalkPool::Frame {
  WalkTree* tree;
  std::shared_ptr<platform::DirectoryReader> reader;
  std::size_t path_length;
  std::size_t depth;
  std::string tag;
  WalkPosition position;
  std::uint32_t index = 0;  // listing position of the last entry taken
  Listing read;             // entries read ahead, handed out before the reader's next ones
  std::size_t taken = 0;    // of `read`

  std::optional<platform::OsResult<platform::DirectoryEntry>> next() {
    if (taken < read.size()) return std::move(read[taken++]);
    // Swapping with an empty list frees the memory of the read-ahead entries, which clear() would
    // keep while the folder's subtree is walked.
    if (!read.empty()) Listing().swap(read);
    return reader->next();
  }
};

WalkPool::WalkPool(std::size_t workers) {
  if (workers == 0) {
    // hardware_concurrency() may return 0 when it cannot tell: 0 gives one worker, 16 gives eight.
    // A count passed by the caller is not limited.
    workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
  }
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

WalkPool::~WalkPool() {
  {
    // Set under the lock so that a worker between testing its condition and going to sleep cannot
    // miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WalkPool::walk(WalkTree& tree, const std::filesystem::path& root, std::string tag) {
  // Counted before the job can run; otherwise a quick worker could bring the count down before it
  // had gone up.
  tree.pending_.fetch_add(1, std::memory_order_relaxed);
  push(Job{&tree, nullptr, root.native(), root.native().size(), std::move(tag), {}, 0});
}

void WalkPool::walk_each(const std::vector<std::pair<WalkTree*, std::filesystem::path>>& roots) {
  if (roots.empty()) return;
  {
    // One lock for all roots: no worker can take a job until every root is counted, so a tree
    // given two roots does not finish between them.
    std::lock_guard lock(mutex_);
    for (const auto& [tree, root] : roots) {
      tree->pending_.fetch_add(1, std::memory_order_relaxed);
      queue_.push_back(Job{tree, nullptr, root.native(), root.native().size(), {}, {}, 0});
      ++outstanding_;
    }
    queued_.store(queue_.size(), std::memory_order_relaxed);
  }
  job_ready_.notify_all();
}

void WalkPool::walk(WalkTree& tree, const FolderEntry& entry, std::string tag) {
  tree.pending_.fetch_add(1, std::memory_order_relaxed);
  // Starts afresh with depth 0 and an empty position, even when the entry lies deep in another
  // walk. The shared parent reader lets the folder be opened relative to it later.
  Job job{&tree, entry.folder_, NativeString(entry.path_), entry.name_start_, std::move(tag), {},
          0};
  // An entry exists only on a thread of this pool: walk here when enough work waits already, so
  // the queue (and the folders its jobs keep open) stays small.
  if (queued_.load(std::memory_order_relaxed) < threads_.size()) {
    push(std::move(job));
  } else {
    // Runs inside the job of the calling thread, which already counts in outstanding_; an
    // exception passes up through the visitor to that job.
    run(job);
  }
}

void WalkPool::walk(WalkTree& tree, const FolderContents& folder, std::string tag) {
  tree.pending_.fetch_add(1, std::memory_order_relaxed);
  Job job{&tree, folder.parent_, NativeString(folder.path_), folder.name_start_, std::move(tag), {},
          0};
  if (queued_.load(std::memory_order_relaxed) < threads_.size()) {
    push(std::move(job));
  } else {
    run(job);
  }
}

// Must not be called from a visitor: the job it runs in is itself outstanding, so the count could
// never reach zero.
void WalkPool::wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return outstanding_ == 0; });
  rethrow_failure();
}

bool WalkPool::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!idle_.wait_for(lock, timeout, [this] { return outstanding_ == 0; })) return false;
  rethrow_failure();
  return true;
}

// Called with the lock held, once the pool is idle.
void WalkPool::rethrow_failure() {
  // The exchange clears the failure, so it is thrown once and the pool can be used again.
  if (auto failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void WalkPool::push(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    // A copy of the size that walkers read without the lock. A stale value only changes which
    // thread walks a folder, not whether it is walked.
    queued_.store(queue_.size(), std::memory_order_relaxed);
    ++outstanding_;
  }
  job_ready_.notify_one();
}

void WalkPool::release(WalkTree& tree) {
  // A folder adds its subfolders to the count before giving up its own share, so zero is reached
  // only when nothing of the tree is left.
  if (tree.pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) tree.finished();
}

void WalkPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping: queued jobs are still run before the threads end.
      if (queue_.empty()) return;
      // Newest first, which tends to finish a subtree before another is opened and so keeps fewer
      // parent folders open.
      job = std::move(queue_.back());
      queue_.pop_back();
      queued_.store(queue_.size(), std::memory_order_relaxed);
    }
    std::exception_ptr failure;
    try {
      run(job);
    } catch (...) {
      failure = std::current_exception();
    }
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      if (failure && !failure_) failure_ = std::move(failure);
      // Lowered only after run() returns, when the subfolders it pushed are already counted, so
      // zero means nothing is queued or running.
      idle = --outstanding_ == 0;
    }
    if (idle) idle_.notify_all();
  }
}

void WalkPool::run(Job& job) {
  NativeString path = std::move(job.path);
  const platform::DirectoryEntry own{path.substr(job.name_start), EntryKind::directory,
                                     std::nullopt};
  // Opening relative to the parent's reader needs only the name; a root has no parent and is
  // opened by its full path.
  auto opened = job.parent ? job.parent->open_child(own) : platform::DirectoryReader::open(path);
  if (!opened) {
    // An inspecting tree judges even a folder that cannot be opened, and the error is reported
    // only if it admits it.
    if (!job.admit ||
        job.tree->admit(*this, FolderContents(path, job.name_start, job.parent, nullptr, nullptr),
                        job.tag)) {
      job.tree->failed(path, job.position, 0, opened.error());
    }
    release(*job.tree);
    return;
  }
  auto reader = std::make_shared<platform::DirectoryReader>(std::move(*opened));
  Listing read;
  if (job.admit) {
    bool whole = false;
    read = read_ahead(*reader, whole);
    const FolderContents contents(path, job.name_start, job.parent, reader.get(),
                                  whole ? &read : nullptr);
    if (!job.tree->admit(*this, contents, job.tag)) {
      release(*job.tree);
      return;
    }
  }
  // Lets the parent folder close, if nothing else holds it, while this subtree is walked.
  job.parent.reset();
  std::vector<Frame> stack;
  stack.push_back(Frame{job.tree, std::move(reader), path.size(), job.depth, std::move(job.tag),
                        std::move(job.position), 0, std::move(read)});
  try {
    walk_stack(stack, path);
  } catch (...) {
    // The folders in hand are given up, and their trees still finish.
    for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) {
      try {
        release(*frame->tree);
      } catch (...) {
        // The first failure is the one reported.
      }
    }
    throw;
  }
}

// All frames share one path text. From "/a", entry "b" makes "/a/b" with its name starting at 3;
// before the next entry the text is cut back to length 2.
void WalkPool::walk_stack(std::vector<Frame>& stack, NativeString& path) {
  while (!stack.empty()) {
    Frame& frame = stack.back();
    auto next = frame.next();
    if (!next) {
      WalkTree* tree = frame.tree;
      // Popped before the release: should finished() throw, the handler in run() does not release
      // this folder again.
      stack.pop_back();
      release(*tree);
      continue;
    }
    path.resize(frame.path_length);
    // Entries count from 1, leaving 0 for a folder that could not be opened. Failed entries take a
    // number too, so positions follow the listing.
    ++frame.index;
    if (!*next) {
      frame.tree->failed(path, frame.position, frame.index, next->error());
      continue;
    }
    const platform::DirectoryEntry& listed = **next;
    if (!ends_with_separator(path)) path.push_back(std::filesystem::path::preferred_separator);
    const std::size_t name_start = path.size();
    path.append(listed.name);

    EntryKind kind = listed.kind;
    if (kind == EntryKind::unknown) {
      // Needed before the visit, since the kind decides whether to descend.
      auto metadata = frame.reader->entry_metadata(listed);
      if (!metadata) {
        frame.tree->failed(path, frame.position, frame.index, metadata.error());
        continue;
      }
      kind = entry_kind_of(*metadata);
    }
    const std::size_t depth = frame.depth + 1;
    const NativeView view(path);
    NativeView parent = view.substr(0, frame.path_length);
    if (parent.empty()) parent = view.substr(0, 1);  // the file system's root folder
    const FolderEntry entry(view, name_start, parent, depth, kind, frame.reader, listed);
    std::string child_tag;
    WalkTree& tree = *frame.tree;
    if (!tree.visit(*this, entry, frame.tag, child_tag) || kind != EntryKind::directory) continue;
    // With a limit of 1 the root's subfolders are visited but not opened. An inspecting tree is
    // still shown them; its answer changes nothing, as there is nothing to enter.
    if (tree.max_depth_ && depth >= *tree.max_depth_) {
      if (tree.inspects_) {
        (void)tree.admit(*this, FolderContents(view, name_start, frame.reader, nullptr, nullptr),
                         child_tag);
      }
      continue;
    }

    WalkPosition position = frame.position;
    // The position is the chain of entry numbers from the root: a failure at the second entry of
    // the root's third entry is reported as {3} with index 2, whichever thread meets it.
    position.push_back(frame.index);
    // From here each way out releases once: a refused or unopened folder at once, a pushed job in
    // run(), a stacked frame when its listing ends.
    tree.pending_.fetch_add(1, std::memory_order_relaxed);
    if (queued_.load(std::memory_order_relaxed) < threads_.size()) {
      // Someone may be idle: hand the folder over instead of descending.
      push(Job{&tree, frame.reader, path, name_start, std::move(child_tag), std::move(position),
               depth, tree.inspects_});
      continue;
    }
    auto child = frame.reader->open_child(listed);
    if (!child) {
      if (!tree.inspects_ ||
          tree.admit(*this, FolderContents(view, name_start, frame.reader, nullptr, nullptr),
                     child_tag)) {
        tree.failed(path, position, 0, child.error());
      }
      release(tree);
      continue;
    }
    auto reader = std::make_shared<platform::DirectoryReader>(std::move(*child));
    Listing read;
    if (tree.inspects_) {
      bool whole = false;
      read = read_ahead(*reader, whole);
      // Asked before the frame is pushed, so a refused folder has none of its entries visited and
      // those read ahead are dropped.
      if (!tree.admit(
              *this,
              FolderContents(view, name_start, frame.reader, reader.get(), whole ? &read : nullptr),
              child_tag)) {
        release(tree);
        continue;
      }
    }
    // `frame` is not used past this point: the push may move it.
    stack.push_back(Frame{&tree, std::move(reader), path.size(), depth, std::move(child_tag),
                          std::move(position), 0, std::move(read)});
  }
}

}  // namespace corvell
