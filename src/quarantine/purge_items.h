#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "quarantine/operation_report.h"

namespace corvell {

// Deletes each addressed item of the quarantine folder for good: its folder with everything in
// it, links removed as links. Each item is first claimed by one rename out of the listed set,
// which only one restore or purge (of any window) can win; the loser answers
// "该项目正由另一个窗口处理". When the deletion cannot finish, the item goes back into the list
// under its id, its record counting what is left, and the answer says
// "永久删除未完成：{detail}". Fails as a whole only when the quarantine folder is unusable.
// Once `stop` is requested, the items not yet handled are left as they are and answered by no
// outcome: the report covers the first items of the request only.
[[nodiscard]] std::expected<OperationReport, std::string> purge_items_in(
    const std::filesystem::path& quarantine_folder, const IdsRequest& request,
    std::stop_token stop = {});

// The same over the quarantine folders of every mounted volume (the home folder first): each id
// is deleted from the folder that holds it.
[[nodiscard]] std::expected<OperationReport, std::string> purge_items_in(
    const std::vector<std::filesystem::path>& quarantine_folders, const IdsRequest& request,
    std::stop_token stop = {});

// Deletes what restores and interrupted purges left out of the list (emptied folders of restored
// items, purges cut short), giving back to the list what cannot be deleted. Run after a command
// has answered, never before: it may take as long as the file system needs.
void delete_leftovers(const std::filesystem::path& quarantine_folder);

}  // namespace corvell
