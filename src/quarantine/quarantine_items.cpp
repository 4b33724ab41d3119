#include "quarantine/quarantine_items.h"

#include <optional>
#include <unordered_set>

#include "common/saturating.h"
#include "common/time_text.h"
#include "common/unicode.h"
#include "common/uuid.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "quarantine/quarantine_store.h"
#include "system/artifact_rules.h"
#include "system/measure_path.h"
#include "system/path_comparison.h"
#include "system/protected_paths.h"

namespace corvell {
namespace {

constexpr char kRefused[] = "后端安全校验未通过，已拒绝移动";

// Path components, not counting the empty one a trailing separator leaves. An absolute path
// counts the drive it lies on, as a drive prefix does where drives have letters.
std::size_t component_count(const std::filesystem::path& path) {
  std::size_t count = 0;
  for (const auto& part : path) {
    if (!part.empty()) ++count;
  }
  if (path.is_absolute() && !path.has_root_name()) ++count;
  return count;
}

// The last named component ("" for a root or an empty path).
std::string last_component_text(const std::filesystem::path& path) {
  std::string last;
  for (const auto& part : path) {
    if (!part.empty() && part != path.root_name() && part != path.root_directory()) {
      last = platform::path_text(part);
    }
  }
  return last;
}

// The rule that recognises a candidate that passes every safety check, if any.
std::optional<RuleMatch> recognise(const std::filesystem::path& path,
                                   const ProtectedPaths& protected_paths) {
  auto own = platform::link_metadata(path);
  if (!own || own->is_link()) return std::nullopt;
  const auto parent = path.parent_path();
  if (parent.empty() || parent == path) return std::nullopt;
  if (protected_paths.protects(canonical_form(path))) return std::nullopt;
  if (component_count(path) < 3) return std::nullopt;
  // The entry is no link, so following links would read the same metadata.
  if (own->is_directory()) return classify_directory(path);
  if (own->is_file()) return classify_file(path);
  return std::nullopt;
}

OperationOutcome move_one(const std::string& text, const std::filesystem::path& quarantine_folder,
                          const ProtectedPaths& protected_paths, std::uint64_t& reclaimed) {
  const auto path = platform::path_from_text(text);
  const auto match = recognise(path, protected_paths);
  if (!match) return {text, false, kRefused};

  const auto measured = measure_path(path);
  auto id = new_uuid_v4();
  if (!id) return {text, false, "无法创建隔离项：" + id.error().text()};
  const auto item = item_paths(quarantine_folder, *id);
  if (auto created = platform::create_directory(item.folder); !created) {
    return {text, false, "无法创建隔离项：" + created.error().text()};
  }
  if (auto moved = platform::rename_no_replace(path, item.content); !moved) {
    (void)platform::remove_empty_directory(item.folder);
    return {text, false, "移动失败（文件可能正被占用）：" + moved.error().text()};
  }
  const QuarantineEntry entry{*id,
                              last_component_text(path),
                              text,
                              std::string(match->category),
                              measured.sizeBytes,
                              measured.itemCount,
                              rfc3339_utc(now_utc())};
  if (auto written = write_entry(item.manifest, entry); !written) {
    // Put the payload back; a partly written record keeps the folder.
    (void)platform::rename_no_replace(item.content, path);
    (void)platform::remove_empty_directory(item.folder);
    return {text, false, written.error()};
  }
  reclaimed = saturating_add(reclaimed, measured.sizeBytes);
  return {text, true, "已移入隔离区，可随时恢复"};
}

}  // namespace

std::expected<QuarantineRequest, std::string> json::Codec<QuarantineRequest>::decode(
    const Json& value) {
  QuarantineRequest request;
  Fields fields(value);
  fields.required("paths", request.paths);
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return request;
}

bool validate_candidate(const std::filesystem::path& path,
                        const std::filesystem::path& quarantine_folder) {
  return recognise(path, ProtectedPaths(canonical_form(quarantine_folder))).has_value();
}

OperationReport quarantine_items_in(const std::filesystem::path& quarantine_folder,
                                    const QuarantineRequest& request) {
  // The quarantine folder and the system trees are resolved once for the whole request.
  const ProtectedPaths protected_paths(canonical_form(quarantine_folder));
  OperationReport report;
  std::unordered_set<std::string> seen;
  for (const auto& text : request.paths) {
    if (!seen.insert(to_lower(text)).second) continue;
    report.add(move_one(text, quarantine_folder, protected_paths, report.reclaimedBytes));
  }
  return report;
}

std::expected<OperationReport, std::string> quarantine_items(const HostHandle& host,
                                                             const QuarantineRequest& request) {
  auto root = quarantine_root(host);
  if (!root) return std::unexpected(root.error());
  return quarantine_items_in(*root, request);
}

}  // namespace corvell
