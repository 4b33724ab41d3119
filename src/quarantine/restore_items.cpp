#include "quarantine/restore_items.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/directory_handle.h"
#include "platform/path_text.h"
#include "quarantine/plain_path.h"
#include "quarantine/quarantine_store.h"
#include "system/path_comparison.h"
#include "system/protected_paths.h"

namespace corvell {
namespace {

constexpr char kNotPlain[] = "记录中的原位置不是完整的绝对路径，已拒绝恢复";
constexpr char kInsideQuarantine[] = "记录中的原位置位于隔离区内，已拒绝恢复";
constexpr char kProtected[] = "记录中的原位置是受保护的系统位置，已拒绝恢复";
constexpr char kThroughLink[] = "原位置的上级路径中含有链接，已拒绝恢复";

// What a restore checks once for the whole request.
struct RestoreContext {
  const platform::DirectoryHandle& root;
  std::string quarantine_comparison;
  ProtectedPaths protected_paths;
  bool as_copy = false;
};

constexpr char kTaken[] = "原位置已存在同名项目，请先处理冲突";

// The n-th name for a copy beside `name`: "report (恢复的副本).pdf", then "… (恢复的副本 2).pdf";
// a folder's or an extensionless name gets the suffix at its end.
std::filesystem::path copy_name(const std::filesystem::path& name, int n) {
  const auto text = platform::path_text(name);
  const auto dot = text.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const auto stem = has_extension ? text.substr(0, dot) : text;
  const auto extension = has_extension ? text.substr(dot) : std::string();
  const auto suffix =
      n == 1 ? std::string(" (恢复的副本)") : " (恢复的副本 " + std::to_string(n) + ")";
  return platform::path_from_text(stem + suffix + extension);
}

// Puts the payload beside its taken place under the first free copy name; never replaces anything.
OperationOutcome restore_as_copy(const platform::DirectoryHandle& folder,
                                 const platform::DirectoryHandle& parent,
                                 const std::filesystem::path& parent_path,
                                 const std::filesystem::path& name, const std::string& target) {
  for (int n = 1; n <= 100; ++n) {
    const auto copy = copy_name(name, n);
    if (parent.child_metadata(copy)) continue;
    auto moved = folder.rename_child("content", parent, copy);
    if (moved) return {target, true, "已恢复为副本：" + platform::path_text(parent_path / copy)};
    if (platform::error_kind(moved.error()) != platform::ErrorKind::already_exists) {
      return {target, false, "恢复失败：" + moved.error().text()};
    }
  }
  return {target, false, kTaken};
}

std::string with_disk_full(const char* text, const platform::OsError& error) {
  const bool full = platform::error_kind(error) == platform::ErrorKind::disk_full;
  return std::string(full ? "磁盘空间已满，" : "") + text + error.text();
}

// Opens the destination's parent folder from the root down, creating missing folders, and
// never following a link on the way.
std::expected<platform::DirectoryHandle, std::string> open_parent_creating(
    const std::filesystem::path& parent) {
  // Most often the folder is there: one open of the whole path.
  if (auto existing = platform::DirectoryHandle::open_no_links(parent)) return std::move(*existing);
  auto current = platform::DirectoryHandle::open_no_links(parent.root_path());
  if (!current) return std::unexpected("无法恢复原位置：" + current.error().text());
  for (const auto& name : parent.relative_path()) {
    if (name.empty()) continue;
    auto next = current->open_child(name);
    if (!next && platform::error_kind(next.error()) == platform::ErrorKind::not_found) {
      if (auto created = current->create_child_directory(name);
          !created &&
          platform::error_kind(created.error()) != platform::ErrorKind::already_exists) {
        return std::unexpected(with_disk_full("无法恢复原位置：", created.error()));
      }
      next = current->open_child(name);
    }
    if (!next) {
      if (platform::error_kind(next.error()) == platform::ErrorKind::link) {
        return std::unexpected(std::string(kThroughLink));
      }
      return std::unexpected("无法恢复原位置：" + next.error().text());
    }
    current = std::move(next);
  }
  return std::move(*current);
}

// An item claimed and its record read, its recorded place checked: ready for its payload's move.
struct ClaimedItem {
  const RestoreContext* context = nullptr;
  std::string id;
  std::optional<platform::DirectoryHandle> folder;
  std::string target;
  PlainPath where;
};

// Opens the claimed item folder and reads its record, then checks the place it names. Depends on
// nothing but the item itself, so it can run ahead of the moves of the items before it. On
// failure the folder is no longer held.
std::expected<ClaimedItem, OperationOutcome> read_claimed(const RestoreContext& context,
                                                          const std::string& claimed,
                                                          const std::string& id_text,
                                                          const std::string& id) {
  auto folder = context.root.open_child(claimed);
  if (!folder) {
    return std::unexpected(
        OperationOutcome{id_text, false, "无法读取隔离记录：" + folder.error().text()});
  }
  auto entry = read_entry_in(*folder);
  if (!entry) return std::unexpected(OperationOutcome{id_text, false, entry.error()});
  auto& target = entry->originalPath;
  const auto destination = platform::path_from_text(target);
  const auto where = split_plain_path(destination);
  if (!where) return std::unexpected(OperationOutcome{target, false, kNotPlain});
  const auto comparison = comparison_form(where->parent / where->name);
  if (is_same_or_inside_text(comparison, context.quarantine_comparison)) {
    return std::unexpected(OperationOutcome{target, false, kInsideQuarantine});
  }
  if (context.protected_paths.protects(std::string_view(comparison))) {
    return std::unexpected(OperationOutcome{target, false, kProtected});
  }
  return ClaimedItem{&context, id, std::move(*folder), std::move(target), *where};
}

// Claims the item (one rename out of the listed set, which only one restore or purge of any
// window can win), then reads and checks its record. An item that fails here is given back.
std::expected<ClaimedItem, OperationOutcome> claim_one(const RestoreContext& context,
                                                       const std::string& id_text,
                                                       const std::string& id) {
  const auto& root = context.root;
  const auto claimed = claimed_name(kRestoringPrefix, id);
  if (auto taken = root.rename_child(id, root, claimed); !taken) {
    if (platform::error_kind(taken.error()) == platform::ErrorKind::not_found &&
        is_claimed(root, id)) {
      return std::unexpected(OperationOutcome{id_text, false, std::string(kClaimedElsewhere)});
    }
    return std::unexpected(
        OperationOutcome{id_text, false, "无法读取隔离记录：" + taken.error().text()});
  }
  auto ready = read_claimed(context, claimed, id_text, id);
  // The item stays in the quarantine as it was. Should the rename fail, the next operation's
  // clean-up gives the item back.
  if (!ready) (void)root.rename_child(claimed, root, id);
  return ready;
}

// Puts the payload of a claimed item back at its recorded place, never over anything there.
OperationOutcome put_back(const ClaimedItem& item) {
  const auto& where = item.where;
  const auto& target = item.target;
  auto parent = open_parent_creating(where.parent);
  if (!parent) return {target, false, parent.error()};
  // The rename never replaces anything, so whatever is at the old place, even a dangling link,
  // stays as it is and the item stays in the quarantine (or comes back beside it as a copy).
  if (auto moved = item.folder->rename_child("content", *parent, where.name); !moved) {
    // Whatever the system answers when the name is taken, a taken name is answered as taken.
    if (platform::error_kind(moved.error()) == platform::ErrorKind::already_exists ||
        parent->child_metadata(where.name)) {
      if (item.context->as_copy) {
        return restore_as_copy(*item.folder, *parent, where.parent, where.name, target);
      }
      return {target, false, kTaken};
    }
    if (platform::error_kind(moved.error()) == platform::ErrorKind::cross_device) {
      return {target, false, "隔离目录与原位置不在同一磁盘上，无法恢复"};
    }
    return {target, false, "恢复失败：" + moved.error().text()};
  }
  return {target, true, "已恢复到原位置"};
}

// Moves a claimed item's payload back and lets go of its claim.
OperationOutcome finish_one(ClaimedItem item) {
  auto outcome = put_back(item);
  const auto& root = item.context->root;
  const auto claimed = claimed_name(kRestoringPrefix, item.id);
  item.folder.reset();  // no longer held: it can be renamed
  if (!outcome.success) {
    // The item stays in the quarantine as it was. Should the rename fail, the next operation's
    // clean-up gives the item back.
    (void)root.rename_child(claimed, root, item.id);
    return outcome;
  }
  // The payload is back: the item is no longer listed, whatever happens to its record now. The
  // emptied folder only leaves the claimed name here; deleting it frees blocks, which can take
  // milliseconds per file on some disks, so that waits for delete_leftovers. Should the rename
  // fail, the next clean-up removes the folder as one holding no payload.
  (void)root.rename_child(claimed, root, claimed_name(kRestoredPrefix, item.id));
  return outcome;
}

// Claims and record reads run ahead on the request's thread while this one puts the claimed items
// back, one at a time and in the request's order: which of two items recorded at one place gets
// it, or whether an item's parent is one restored before it, is decided exactly as when the items
// are restored one after the other.
class Mover {
 public:
  explicit Mover(std::vector<std::optional<OperationOutcome>>& outcomes)
      : outcomes_(outcomes), thread_([this] { run(); }) {}
  Mover(const Mover&) = delete;
  Mover& operator=(const Mover&) = delete;
  // Lets the thread finish what it was handed, then joins it.
  ~Mover() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // Queues a claimed item; waits while kAhead items wait (each holds its folder open).
  void hand_over(std::size_t index, ClaimedItem item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kAhead; });
    waiting_.emplace_back(index, std::move(item));
    ++handed_;
    lock.unlock();
    changed_.notify_all();
  }

  // Waits until every item handed over is back or given back.
  void wait_until_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ == handed_; });
  }

 private:
  static constexpr std::size_t kAhead = 32;

  // An exception (no memory) fails the one item; the claim is given back by the next clean-up.
  static OperationOutcome finish_guarded(ClaimedItem item) {
    auto target = item.target;
    try {
      return finish_one(std::move(item));
    } catch (const std::exception& error) {
      return {std::move(target), false, "恢复失败：" + std::string(error.what())};
    }
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !waiting_.empty() || closed_; });
      if (waiting_.empty()) return;
      auto [index, item] = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      changed_.notify_all();
      auto outcome = finish_guarded(std::move(item));
      lock.lock();
      outcomes_[index] = std::move(outcome);
      ++finished_;
      changed_.notify_all();
    }
  }

  std::vector<std::optional<OperationOutcome>>& outcomes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, ClaimedItem>> waiting_;
  std::size_t handed_ = 0;
  std::size_t finished_ = 0;
  bool closed_ = false;
  std::jthread thread_;  // last: joined before the members it uses go
};

}  // namespace

std::expected<OperationReport, std::string> restore_items_in(
    const std::filesystem::path& quarantine_folder, const IdsRequest& request,
    std::stop_token stop) {
  return restore_items_in(std::vector<std::filesystem::path>{quarantine_folder}, request,
                          std::move(stop));
}

std::expected<OperationReport, std::string> restore_items_in(
    const std::vector<std::filesystem::path>& quarantine_folders, const IdsRequest& request,
    std::stop_token stop) {
  auto folders = open_quarantine_folders(quarantine_folders);
  if (!folders) return std::unexpected(folders.error());
  std::vector<RestoreContext> contexts;
  for (const auto& folder : *folders) {
    const auto canonical = canonical_form(folder.path());
    contexts.push_back(RestoreContext{folder.handle(), comparison_form(canonical),
                                      ProtectedPaths(canonical), request.asCopy});
  }
  std::vector<std::optional<OperationOutcome>> outcomes(request.ids.size());
  {
    Mover mover(outcomes);
    std::set<std::string> named;
    for (std::size_t index = 0; index < request.ids.size(); ++index) {
      if (stop.stop_requested()) break;
      const auto& id_text = request.ids[index];
      // An id named twice is claimed again only once the moves before it are done, so that it
      // meets the state the first one left, as one after the other.
      const auto item = locate_item(std::filesystem::path(), id_text);
      if (!item) {
        outcomes[index] = OperationOutcome{id_text, false, item.error()};
        continue;
      }
      if (!named.insert(item->id).second) mover.wait_until_idle();
      auto claim = claim_one(contexts[holding_folder(*folders, id_text)], id_text, item->id);
      if (claim) {
        mover.hand_over(index, std::move(*claim));
      } else {
        outcomes[index] = std::move(claim.error());
      }
    }
  }  // every handed-over item is back or given back
  OperationReport report;
  for (auto& outcome : outcomes) {
    if (!outcome) break;  // stopped: the first items of the request only
    report.add(std::move(*outcome));
  }
  return report;
}

}  // namespace corvell
