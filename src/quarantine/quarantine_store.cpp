#include "quarantine/quarantine_store.h"

#include <algorithm>

#include "common/uuid.h"
#include "platform/directory_reader.h"
#include "platform/file_system.h"

namespace corvell {

std::expected<std::filesystem::path, std::string> quarantine_root(const HostHandle& host) {
  auto local = host.local_app_folder();
  if (!local) return std::unexpected("无法定位隔离区：" + local.error());
  auto folder = *local / "quarantine";
  if (auto created = platform::create_directories(folder); !created) {
    return std::unexpected("无法创建隔离区：" + created.error().text());
  }
  return folder;
}

std::expected<QuarantineEntry, std::string> read_entry(const std::filesystem::path& manifest) {
  auto bytes = platform::read_file(manifest);
  if (!bytes) return std::unexpected("无法读取隔离记录：" + bytes.error().text());
  auto parsed = json::parse_strict(*bytes);
  if (!parsed) return std::unexpected("隔离记录已损坏：" + parsed.error());
  auto entry = json::decode<QuarantineEntry>(*parsed);
  if (!entry) return std::unexpected("隔离记录已损坏：" + entry.error());
  return entry;
}

std::expected<std::string, std::string> render_entry(const QuarantineEntry& entry) {
  try {
    return json::render_pretty(Json(entry));
  } catch (const std::exception& error) {
    return std::unexpected("无法生成隔离记录：" + std::string(error.what()));
  }
}

std::expected<void, std::string> write_entry(const std::filesystem::path& manifest,
                                             const QuarantineEntry& entry) {
  auto bytes = render_entry(entry);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto written = platform::write_file(manifest, *bytes); !written) {
    return std::unexpected("无法写入隔离记录：" + written.error().text());
  }
  return {};
}

QuarantineItemPaths item_paths(const std::filesystem::path& quarantine_folder,
                               const std::string& id) {
  auto folder = quarantine_folder / id;
  return QuarantineItemPaths{id, folder, folder / "manifest.json", folder / "content"};
}

std::expected<QuarantineItemPaths, std::string> locate_item(
    const std::filesystem::path& quarantine_folder, std::string_view id_text) {
  auto id = normalize_uuid(id_text);
  if (!id) return std::unexpected(std::string("隔离项 ID 无效"));
  return item_paths(quarantine_folder, *id);
}

std::expected<std::vector<QuarantineEntry>, std::string> list_quarantine(const HostHandle& host) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  auto reader = platform::DirectoryReader::open(*root);
  if (!reader) return std::unexpected("无法读取隔离区：" + reader.error().text());

  std::vector<QuarantineEntry> entries;
  while (auto next = reader->next()) {
    if (!*next) continue;
    const auto manifest = *root / (*next)->name / "manifest.json";
    auto info = platform::metadata(manifest);
    if (!info || !info->is_file()) continue;
    // A record whose payload is gone (a restore or purge cut short after moving or deleting it)
    // describes nothing that could still be restored or deleted.
    if (!platform::link_metadata(*root / (*next)->name / "content")) continue;
    if (auto entry = read_entry(manifest)) entries.push_back(std::move(*entry));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const QuarantineEntry& a, const QuarantineEntry& b) {
                     return a.quarantinedAt > b.quarantinedAt;
                   });
  return entries;
}

}  // namespace corvell
