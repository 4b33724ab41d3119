#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "common/json.h"
#include "quarantine/move_refusal.h"
#include "quarantine/operation_report.h"
#include "quarantine/quarantine_volumes.h"

namespace corvell {

// The argument of quarantine_items: the findings' paths as the scan reported them.
struct QuarantineRequest {
  std::vector<std::string> paths;
};

namespace json {
template <>
struct Codec<QuarantineRequest> {
  static std::expected<QuarantineRequest, std::string> decode(const Json& value);
};
}  // namespace json

// Moves each path into its own item folder of the quarantine folder by a rename (never a copy)
// and writes its record last. Fails as a whole only when the quarantine folder is unusable.
// Once `stop` is requested, the items not yet handled are left as they are and answered by no
// outcome: the report covers the first items of the request only.
[[nodiscard]] std::expected<OperationReport, std::string> quarantine_items_in(
    const std::filesystem::path& quarantine_folder, const QuarantineRequest& request,
    std::stop_token stop = {});

// The same over every volume: a path on another volume than the home folder's goes to that
// volume's own quarantine folder (see quarantine_folder_for), or is answered why it cannot.
[[nodiscard]] std::expected<OperationReport, std::string> quarantine_items_in(
    const QuarantinePlaces& places, const QuarantineRequest& request, std::stop_token stop = {});

}  // namespace corvell
