#include "quarantine/restore_items.h"

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "quarantine/quarantine_store.h"

namespace corvell {
namespace {

OperationOutcome restore_one(const std::filesystem::path& quarantine_folder,
                             const std::string& id) {
  auto item = locate_item(quarantine_folder, id);
  if (!item) return {id, false, item.error()};
  auto entry = read_entry(item->manifest);
  if (!entry) return {id, false, entry.error()};

  const auto& target = entry->originalPath;
  const auto destination = platform::path_from_text(target);
  if (platform::metadata(destination)) {
    return {target, false, "原位置已存在同名项目，请先处理冲突"};
  }
  if (const auto parent = destination.parent_path(); !parent.empty() && parent != destination) {
    if (auto created = platform::create_directories(parent); !created) {
      return {target, false, "无法恢复原位置：" + created.error().text()};
    }
  }
  // The rename never replaces anything, so whatever appeared at the old place since the check
  // above (even a dangling link) stays as it is and the item stays in the quarantine.
  if (auto moved = platform::rename_no_replace(item->content, destination); !moved) {
    return {target, false, "恢复失败：" + moved.error().text()};
  }
  (void)platform::remove_file(item->manifest);
  (void)platform::remove_empty_directory(item->folder);
  return {target, true, "已恢复到原位置"};
}

}  // namespace

OperationReport restore_items_in(const std::filesystem::path& quarantine_folder,
                                 const IdsRequest& request) {
  OperationReport report;
  for (const auto& id : request.ids) report.add(restore_one(quarantine_folder, id));
  return report;
}

std::expected<OperationReport, std::string> restore_items(const HostHandle& host,
                                                          const IdsRequest& request) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return restore_items_in(*root, request);
}

}  // namespace corvell
