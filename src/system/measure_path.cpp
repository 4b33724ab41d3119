/*
 * Measures a path by reading a file's metadata directly or by walking a directory on a pool.
 * During a walk several threads call visit at once, so the totals are atomics and the set of
 * linked files has a mutex. result() puts the totals together and is meant to be read after the
 * pool's wait.
 */
#include "system/measure_path.h"

#include <limits>

#include "common/saturating.h"

namespace corvell {
namespace {

// The lowest value, so any later time replaces it in keep_latest without a special case.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

void keep_latest(std::atomic<std::int64_t>& latest, const std::optional<platform::FileTime>& time) {
  if (!time) return;
  const std::int64_t candidate = time->time_since_epoch().count();
  std::int64_t current = latest.load(std::memory_order_relaxed);
  // A failed exchange reloads `current`, so the loop ends once another thread has stored a time at
  // least as late.
  while (candidate > current &&
         !latest.compare_exchange_weak(current, candidate, std::memory_order_relaxed)) {
  }
}

}  // namespace

Measurement measure_file(const platform::Metadata& metadata) {
  return Measurement{metadata.size, 1, metadata.modified, metadata.allocated};
}

MeasuringWalk::MeasuringWalk(const std::optional<platform::Metadata>& own,
                             std::atomic<std::uint64_t>* entries, std::atomic<std::uint64_t>* bytes)
    : WalkTree(std::nullopt), entries_(entries), bytes_(bytes), latest_(kNoTime) {
  if (!own) return;
  keep_latest(latest_, own->modified);
  allocated_.store(own->allocated, std::memory_order_relaxed);
}

bool MeasuringWalk::visit(WalkPool&, const FolderEntry& entry, const std::string&, std::string&) {
  // Counted before the metadata check: an unreadable entry adds to this progress counter but not
  // to items_.
  if (entries_ != nullptr) entries_->fetch_add(1, std::memory_order_relaxed);
  const auto& metadata = entry.metadata();
  if (!metadata) return true;
  items_.fetch_add(1, std::memory_order_relaxed);
  if (!metadata->is_directory() && !metadata->is_link()) {
    // Apparent size counts every name: two names of one 10-byte file add 20 here, while its disk
    // space is added once below.
    add_saturating(size_, metadata->size);
    if (bytes_ != nullptr) add_saturating(*bytes_, metadata->size);
  }
  // A file with several links, or whose links the listing did not count, is counted once.
  if (metadata->allocated > 0 &&
      (metadata->is_directory() || metadata->links == 1 || first_link(*metadata))) {
    add_saturating(allocated_, metadata->allocated);
  }
  keep_latest(latest_, metadata->modified);
  return true;
}

// True only for the first thread to bring this volume and file index.
bool MeasuringWalk::first_link(const platform::Metadata& metadata) {
  std::lock_guard lock(links_mutex_);
  return links_.emplace(metadata.volume, metadata.file_index).second;
}

Measurement MeasuringWalk::result() const {
  Measurement result{size_.load(), items_.load(), std::nullopt, allocated_.load()};
  if (const auto latest = latest_.load(); latest != kNoTime) {
    result.latest = platform::FileTime(std::chrono::nanoseconds(latest));
  }
  return result;
}

Measurement measure_path(const std::filesystem::path& path, WalkPool& pool) {
  const auto own = platform::metadata(path);
  if (own && !own->is_directory() && !own->is_link()) return measure_file(*own);

  const auto entry = platform::link_metadata(path);
  MeasuringWalk walk(own ? std::optional(*own) : std::nullopt);
  // Otherwise nothing is walked, and the result holds only what the constructor took from `own`.
  if (entry && entry->is_directory()) {
    pool.walk(walk, path);
    // `walk` is a local that the jobs point to, so they must end before it goes.
    pool.wait();
  }
  return walk.result();
}

Measurement measure_path(const std::filesystem::path& path) {
  WalkPool pool;
  return measure_path(path, pool);
}

}  // namespace corvell
