#include "quarantine/purge_items.h"

#include <optional>
#include <vector>

#include "common/saturating.h"
#include "platform/directory_handle.h"
#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "quarantine/quarantine_store.h"
#include "system/measure_path.h"

namespace corvell {
namespace {

constexpr char kRecordName[] = "manifest.json";
constexpr char kPayloadName[] = "content";

// Gives a claimed item whose deletion could not finish back to the list under its id, its record
// counting what is still on disk, so that nothing stays hidden and uncounted.
void put_back(const std::filesystem::path& quarantine_folder, const platform::DirectoryHandle& root,
              const std::string& claimed, const std::string& id) {
  if (auto folder = root.open_child(claimed)) {
    if (auto entry = read_entry_in(*folder)) {
      const auto left = measure_path(quarantine_folder / claimed / kPayloadName);
      entry->sizeBytes = left.sizeBytes;
      entry->itemCount = left.itemCount;
      entry->allocatedBytes = left.allocatedBytes;
      if (auto bytes = render_entry(*entry)) {
        (void)folder->remove_child_file(kRecordTempName);
        if (folder->write_new_file(kRecordTempName, *bytes)) {
          if (!folder->replace_child_file(kRecordTempName, kRecordName)) {
            (void)folder->remove_child_file(kRecordTempName);
          }
        }
      }
    }
  }
  (void)root.rename_child(claimed, root, id);
}

// Deletes a claimed item folder: the payload first, then the record, then the folder with
// whatever else it holds. While the record is there the item can still be given back; once it is
// gone the payload is gone too. `held` is the item folder when the caller has it open already.
platform::OsResult<void> delete_claimed(const platform::DirectoryHandle& root,
                                        const std::string& claimed,
                                        std::optional<platform::DirectoryHandle> held) {
  do {
    auto folder = held ? platform::OsResult<platform::DirectoryHandle>(std::move(*held))
                       : root.open_child(claimed);
    held.reset();
    if (!folder) {
      // A link (or a file) planted in the item's place is removed as itself.
      if (auto own = root.child_metadata(claimed); own && !own->is_directory()) break;
      return std::unexpected(folder.error());
    }
    const auto removed_or_gone = [](const platform::OsResult<void>& removed) {
      return removed || platform::error_kind(removed.error()) == platform::ErrorKind::not_found;
    };
    if (auto removed = folder->remove_child_tree(kPayloadName); !removed_or_gone(removed)) {
      return removed;
    }
    if (auto removed = folder->remove_child_file(kRecordName); !removed_or_gone(removed)) {
      return removed;
    }
  } while (false);  // the folder is no longer held: it can be removed
  // Most often nothing is left in it (a record being written, or anything else, is removed with
  // the folder's tree).
  if (root.remove_child_directory(claimed)) return {};
  return root.remove_child_tree(claimed);
}

// Deletes the item the caller has claimed under `claimed`; gives it back when that fails while
// its record is still there. Returns the failure's text.
std::optional<std::string> delete_or_put_back(
    const std::filesystem::path& quarantine_folder, const platform::DirectoryHandle& root,
    const std::string& claimed, const std::string& id,
    std::optional<platform::DirectoryHandle> held = std::nullopt) {
  auto deleted = delete_claimed(root, claimed, std::move(held));
  if (deleted) return std::nullopt;
  bool record_left = false;
  if (auto folder = root.open_child(claimed)) {
    record_left = folder->child_metadata(kRecordName).has_value();
  }
  if (record_left) put_back(quarantine_folder, root, claimed, id);
  return deleted.error().text();
}

OperationOutcome purge_one(const QuarantineFolder& quarantine, const std::string& id_text,
                           OperationReport& report) {
  const auto& root = quarantine.handle();
  auto item = locate_item(std::filesystem::path(), id_text);
  if (!item) return {id_text, false, item.error()};
  const auto& id = item->id;
  // The whole item leaves the listed set in one rename, which only one restore or purge can win;
  // only then is anything deleted. A link in the item's place is renamed and removed as the link
  // itself.
  const auto claimed = claimed_name(kPurgingPrefix, id);
  if (auto taken = root.rename_child(id, root, claimed); !taken) {
    if (platform::error_kind(taken.error()) == platform::ErrorKind::not_found &&
        is_claimed(root, id)) {
      return {id_text, false, std::string(kClaimedElsewhere)};
    }
    return {id_text, false, "永久删除失败：" + taken.error().text()};
  }
  // An unreadable or corrupt record does not keep the item: it is deleted all the same.
  std::string target = id_text;
  std::uint64_t bytes = 0;
  std::uint64_t occupied = 0;
  std::optional<platform::DirectoryHandle> held;
  if (auto folder = root.open_child(claimed)) {
    if (auto entry = read_entry_in(*folder)) {
      target = entry->originalPath;
      bytes = entry->sizeBytes;
      // A record written before the occupied bytes were measured gives its size instead.
      occupied = entry->allocatedBytes.value_or(entry->sizeBytes);
    }
    held = std::move(*folder);  // the deletion works in the folder opened for the record
  }
  if (auto failed = delete_or_put_back(quarantine.path(), root, claimed, id, std::move(held))) {
    return {target, false, "永久删除未完成：" + *failed};
  }
  report.reclaimedBytes = saturating_add(report.reclaimedBytes, bytes);
  report.reclaimedAllocatedBytes = saturating_add(report.reclaimedAllocatedBytes, occupied);
  return {target, true, "已永久删除"};
}

}  // namespace

std::expected<OperationReport, std::string> purge_items_in(
    const std::filesystem::path& quarantine_folder, const IdsRequest& request,
    std::stop_token stop) {
  return purge_items_in(std::vector<std::filesystem::path>{quarantine_folder}, request,
                        std::move(stop));
}

std::expected<OperationReport, std::string> purge_items_in(
    const std::vector<std::filesystem::path>& quarantine_folders, const IdsRequest& request,
    std::stop_token stop) {
  auto folders = open_quarantine_folders(quarantine_folders);
  if (!folders) return std::unexpected(folders.error());
  OperationReport report;
  for (const auto& id : request.ids) {
    if (stop.stop_requested()) break;
    report.add(purge_one((*folders)[holding_folder(*folders, id)], id, report));
  }
  return report;
}

void delete_leftovers(const std::filesystem::path& quarantine_folder) {
  if (is_link_in_place(quarantine_folder)) return;
  auto quarantine = QuarantineFolder::open(quarantine_folder);
  if (!quarantine) return;
  const auto& root = quarantine->handle();
  std::vector<std::string> restored;
  std::vector<std::string> cut_short;
  if (auto reader = platform::DirectoryReader::open(quarantine_folder)) {
    while (auto next = reader->next()) {
      if (!*next) continue;
      const auto name = platform::path_text(std::filesystem::path((*next)->name));
      if (name.starts_with(kRestoredPrefix)) restored.push_back(name);
      if (name.starts_with(kDeletingPrefix))
        cut_short.push_back(name.substr(kDeletingPrefix.size()));
    }
  }
  // A restored folder holds only its record: nothing to give back.
  for (const auto& name : restored) (void)root.remove_child_tree(name);
  // A purge cut short is finished as a purge: claimed first, so that two removers never work on
  // one item, and given back to the list when it cannot finish.
  for (const auto& id : cut_short) {
    const auto claimed = claimed_name(kPurgingPrefix, id);
    if (!root.rename_child(claimed_name(kDeletingPrefix, id), root, claimed)) continue;
    (void)delete_or_put_back(quarantine_folder, root, claimed, id);
  }
}

}  // namespace corvell
