#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

#include "host/host_handle.h"
#include "quarantine/operation_report.h"

namespace corvell {

// Deletes each addressed item for good: its folder with everything in it, links removed as links.
// Fails as a whole only when the quarantine folder is unusable.
[[nodiscard]] std::expected<OperationReport, std::string> purge_items(const HostHandle& host,
                                                                      const IdsRequest& request);

// The same, for an already resolved quarantine folder. Once `stop` is requested, the items not
// yet handled are left as they are and answered by no outcome: the report covers the first
// items of the request only.
[[nodiscard]] std::expected<OperationReport, std::string> purge_items_in(
    const std::filesystem::path& quarantine_folder, const IdsRequest& request,
    std::stop_token stop = {});

}  // namespace corvell
