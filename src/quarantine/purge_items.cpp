#include "quarantine/purge_items.h"

#include "common/saturating.h"
#include "platform/directory_handle.h"
#include "quarantine/quarantine_store.h"

namespace corvell {
namespace {

OperationOutcome purge_one(const platform::DirectoryHandle& root, const std::string& id,
                           OperationReport& report) {
  auto item = locate_item(std::filesystem::path(), id);
  if (!item) return {id, false, item.error()};
  // An unreadable or corrupt record does not keep the item: it is deleted all the same.
  std::string target = id;
  std::uint64_t bytes = 0;
  std::uint64_t occupied = 0;
  if (auto folder = root.open_child(item->id)) {
    if (auto entry = read_entry_in(*folder)) {
      target = entry->originalPath;
      bytes = entry->sizeBytes;
      // A record written before the occupied bytes were measured gives its size instead.
      occupied = entry->allocatedBytes.value_or(entry->sizeBytes);
    }
  }
  // The whole item leaves the listed set in one rename; only then is anything deleted, so no
  // listed item is ever half deleted. A link in the item's place is renamed and removed as the
  // link itself.
  const std::string purging = std::string(kPurgingPrefix) + item->id;
  if (auto taken = root.rename_child(item->id, root, purging); !taken) {
    return {target, false, "永久删除失败：" + taken.error().text()};
  }
  if (auto removed = root.remove_child_tree(purging); !removed) {
    // What is left is finished off by the next operation.
    return {target, false, "永久删除失败：" + removed.error().text()};
  }
  report.reclaimedBytes = saturating_add(report.reclaimedBytes, bytes);
  report.reclaimedAllocatedBytes = saturating_add(report.reclaimedAllocatedBytes, occupied);
  return {target, true, "已永久删除"};
}

}  // namespace

std::expected<OperationReport, std::string> purge_items_in(
    const std::filesystem::path& quarantine_folder, const IdsRequest& request,
    std::stop_token stop) {
  auto folder = QuarantineFolder::open(quarantine_folder);
  if (!folder) return std::unexpected(folder.error());
  OperationReport report;
  for (const auto& id : request.ids) {
    if (stop.stop_requested()) break;
    report.add(purge_one(folder->handle(), id, report));
  }
  return report;
}

std::expected<OperationReport, std::string> purge_items(const HostHandle& host,
                                                        const IdsRequest& request) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return purge_items_in(*root, request, host.stop_token());
}

}  // namespace corvell
