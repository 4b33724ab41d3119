#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "host/host_handle.h"
#include "quarantine/operation_report.h"

namespace corvell {

// Deletes each addressed item for good: its folder with everything in it, links removed as links.
// Fails as a whole only when the quarantine folder is unusable.
[[nodiscard]] std::expected<OperationReport, std::string> purge_items(const HostHandle& host,
                                                                      const IdsRequest& request);

// The same, for an already resolved quarantine folder.
[[nodiscard]] std::expected<OperationReport, std::string> purge_items_in(
    const std::filesystem::path& quarantine_folder, const IdsRequest& request);

}  // namespace corvell
