#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "quarantine/operation_report.h"

namespace corvell {

// Puts each addressed item of the quarantine folder back at its recorded path, never over
// anything that is there now. Each item is first claimed by one rename out of the listed set,
// which only one restore or purge (of any window) can win; the loser answers
// "该项目正由另一个窗口处理". A restored item's folder, then holding only its record, is renamed
// out of the list at once and deleted later by delete_leftovers (purge_items.h). The moves run
// on a second thread while the claims and record reads run ahead of them; the moves keep the
// request's order, so that of two items recorded at one place the first named gets it. Fails as a
// whole only when the quarantine folder is unusable. Once `stop` is requested, the items not yet
// handled are left as they are and answered by no outcome: the report covers the first items of the
// request only.
[[nodiscard]] std::expected<OperationReport, std::string> restore_items_in(
    const std::filesystem::path& quarantine_folder, const IdsRequest& request,
    std::stop_token stop = {});

// The same over the quarantine folders of every mounted volume (the home folder first): each id
// is restored from the folder that holds it.
[[nodiscard]] std::expected<OperationReport, std::string> restore_items_in(
    const std::vector<std::filesystem::path>& quarantine_folders, const IdsRequest& request,
    std::stop_token stop = {});

}  // namespace corvell
