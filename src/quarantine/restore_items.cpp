#include "quarantine/restore_items.h"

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

// Puts the payload of one opened item folder back at its recorded place.
OperationOutcome restore_payload(const RestoreContext& context,
                                 const platform::DirectoryHandle& folder, const std::string& id) {
  auto entry = read_entry_in(folder);
  if (!entry) return {id, false, entry.error()};

  const auto& target = entry->originalPath;
  const auto destination = platform::path_from_text(target);
  const auto where = split_plain_path(destination);
  if (!where) return {target, false, kNotPlain};
  const auto plain = where->parent / where->name;
  const auto comparison = comparison_form(plain);
  if (is_same_or_inside_text(comparison, context.quarantine_comparison)) {
    return {target, false, kInsideQuarantine};
  }
  if (context.protected_paths.protects(std::string_view(comparison)))
    return {target, false, kProtected};

  auto parent = open_parent_creating(where->parent);
  if (!parent) return {target, false, parent.error()};
  // The rename never replaces anything, so whatever is at the old place, even a dangling link,
  // stays as it is and the item stays in the quarantine (or comes back beside it as a copy).
  if (auto moved = folder.rename_child("content", *parent, where->name); !moved) {
    // Whatever the system answers when the name is taken, a taken name is answered as taken.
    if (platform::error_kind(moved.error()) == platform::ErrorKind::already_exists ||
        parent->child_metadata(where->name)) {
      if (context.as_copy)
        return restore_as_copy(folder, *parent, where->parent, where->name, target);
      return {target, false, kTaken};
    }
    if (platform::error_kind(moved.error()) == platform::ErrorKind::cross_device) {
      return {target, false, "隔离目录与原位置不在同一磁盘上，无法恢复"};
    }
    return {target, false, "恢复失败：" + moved.error().text()};
  }
  return {target, true, "已恢复到原位置"};
}

OperationOutcome restore_one(const RestoreContext& context, const std::string& id_text) {
  auto item = locate_item(std::filesystem::path(), id_text);
  if (!item) return {id_text, false, item.error()};
  const auto& id = item->id;
  const auto& root = context.root;
  // The item leaves the listed set in one rename, which only one restore or purge (of any window)
  // can win.
  const auto claimed = claimed_name(kRestoringPrefix, id);
  if (auto taken = root.rename_child(id, root, claimed); !taken) {
    if (platform::error_kind(taken.error()) == platform::ErrorKind::not_found &&
        is_claimed(root, id)) {
      return {id_text, false, std::string(kClaimedElsewhere)};
    }
    return {id_text, false, "无法读取隔离记录：" + taken.error().text()};
  }
  OperationOutcome outcome;
  {
    auto folder = root.open_child(claimed);
    if (!folder) {
      outcome = {id_text, false, "无法读取隔离记录：" + folder.error().text()};
    } else {
      outcome = restore_payload(context, *folder, id_text);
    }
  }  // the item folder is no longer held: it can be renamed
  if (!outcome.success) {
    // The item stays in the quarantine as it was. Should the rename fail, the next operation's
    // clean-up gives the item back.
    (void)root.rename_child(claimed, root, id);
    return outcome;
  }
  // The payload is back: the item is no longer listed, whatever happens to its record now. The
  // emptied folder only leaves the claimed name here; deleting it frees blocks, which can take
  // milliseconds per file on some disks, so that waits for delete_leftovers. Should the rename
  // fail, the next clean-up removes the folder as one holding no payload.
  (void)root.rename_child(claimed, root, claimed_name(kRestoredPrefix, id));
  return outcome;
}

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
  OperationReport report;
  for (const auto& id : request.ids) {
    if (stop.stop_requested()) break;
    const auto holder = holding_folder(*folders, id);
    report.add(restore_one(contexts[holder], id));
  }
  return report;
}

}  // namespace corvell
