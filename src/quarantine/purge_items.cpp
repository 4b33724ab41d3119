#include "quarantine/purge_items.h"

#include "common/saturating.h"
#include "platform/file_system.h"
#include "quarantine/quarantine_store.h"

namespace corvell {
namespace {

// Deletes the payload first and the rest of the item folder (its record) after it, so an item
// whose payload cannot be deleted completely keeps its record and stays listed for another try.
platform::OsResult<void> delete_item(const QuarantineItemPaths& item) {
  if (platform::link_metadata(item.content)) {
    if (auto removed = platform::remove_tree(item.content); !removed) return removed;
  }
  return platform::remove_tree(item.folder);
}

}  // namespace

OperationReport purge_items_in(const std::filesystem::path& quarantine_folder,
                               const IdsRequest& request) {
  OperationReport report;
  for (const auto& id : request.ids) {
    auto item = locate_item(quarantine_folder, id);
    if (!item) {
      report.add({id, false, item.error()});
      continue;
    }
    // An unreadable or corrupt record does not keep the item: it is deleted all the same.
    std::string target = id;
    std::uint64_t bytes = 0;
    if (auto entry = read_entry(item->manifest)) {
      target = entry->originalPath;
      bytes = entry->sizeBytes;
    }
    if (auto removed = delete_item(*item); !removed) {
      report.add({target, false, "永久删除失败：" + removed.error().text()});
      continue;
    }
    report.reclaimedBytes = saturating_add(report.reclaimedBytes, bytes);
    report.add({target, true, "已永久删除"});
  }
  return report;
}

std::expected<OperationReport, std::string> purge_items(const HostHandle& host,
                                                        const IdsRequest& request) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return purge_items_in(*root, request);
}

}  // namespace corvell
