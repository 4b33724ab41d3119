#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_handle.h"
#include "quarantine/quarantine_entry.h"

namespace corvell {

// The places that make up one item of the quarantine.
struct QuarantineItemPaths {
  std::string id;                  // lower-case hyphenated form
  std::filesystem::path folder;    // <quarantine folder>/<id>
  std::filesystem::path manifest;  // <item folder>/manifest.json
  std::filesystem::path content;   // <item folder>/content
};

// The quarantine folder (the local application folder joined with "quarantine"), created with
// every missing folder above it on each call.
[[nodiscard]] std::expected<std::filesystem::path, std::string> quarantine_root(
    const HostHandle& host);

// Reads and parses one manifest.json.
[[nodiscard]] std::expected<QuarantineEntry, std::string> read_entry(
    const std::filesystem::path& manifest);

// The manifest.json bytes of an entry.
[[nodiscard]] std::expected<std::string, std::string> render_entry(const QuarantineEntry& entry);

// Renders the entry and writes it in one go, replacing any file at the path.
[[nodiscard]] std::expected<void, std::string> write_entry(const std::filesystem::path& manifest,
                                                           const QuarantineEntry& entry);

// The item paths for an id sent by the page; only UUID texts are accepted, so an id can never
// name anything outside the quarantine folder.
[[nodiscard]] std::expected<QuarantineItemPaths, std::string> locate_item(
    const std::filesystem::path& quarantine_folder, std::string_view id_text);

// The paths of a new item folder with the given id (already in lower-case hyphenated form).
[[nodiscard]] QuarantineItemPaths item_paths(const std::filesystem::path& quarantine_folder,
                                             const std::string& id);

// Every readable record whose payload is present, newest first; records with equal times keep
// the listing order.
[[nodiscard]] std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine(
    const HostHandle& host);

}  // namespace corvell
