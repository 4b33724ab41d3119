#pragma once

// The quarantine commands as the host runs them: the host's local application folder and stop
// request unpacked into the plain inputs of the quarantine.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_handle.h"
#include "quarantine/operation_report.h"
#include "quarantine/quarantine_entry.h"
#include "quarantine/quarantine_items.h"
#include "quarantine/quarantine_volumes.h"

namespace corvell {

// The quarantine folder (the local application folder joined with "quarantine"), created with
// every missing folder above it on each call.
[[nodiscard]] std::expected<std::filesystem::path, std::string> quarantine_root(
    const HostHandle& host);

// Where the quarantine keeps items: the quarantine folder, and the index of the other volumes'
// folders beside it ("quarantine-volumes" in the local application folder).
[[nodiscard]] std::expected<QuarantinePlaces, std::string> quarantine_places(
    const HostHandle& host);

// Every mounted volume's items and the count of those on volumes not mounted now.
[[nodiscard]] std::expected<QuarantineListing, std::string> list_quarantine_listing(
    const HostHandle& host);

// Command list_quarantine: the items of every mounted volume (see list_quarantine_places).
[[nodiscard]] std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine(
    const HostHandle& host);

// Commands quarantine_items, restore_items and purge_items on the host's quarantine folder; the
// host's stop request ends them after the item in hand.
[[nodiscard]] std::expected<OperationReport, std::string> quarantine_items(
    const HostHandle& host, const QuarantineRequest& request);
[[nodiscard]] std::expected<OperationReport, std::string> restore_items(const HostHandle& host,
                                                                        const IdsRequest& request);
[[nodiscard]] std::expected<OperationReport, std::string> purge_items(const HostHandle& host,
                                                                      const IdsRequest& request);

// Deletes what restores and interrupted purges left on every mounted volume (delete_leftovers).
void delete_all_leftovers(const HostHandle& host);

}  // namespace corvell
