/*
 * Goes through the requested folders in order and stops at the first new one that is protected or
 * repeats an earlier one, returning a message with the text as the user typed it.
 */
#include "system/custom_folders.h"

#include <algorithm>
#include <unordered_set>

#include "platform/path_text.h"
#include "system/path_comparison.h"
#include "system/protected_paths.h"

namespace corvell {

std::expected<void, std::string> check_custom_folders(
    const std::vector<std::string>& requested, const std::vector<std::string>& saved,
    const std::filesystem::path& quarantine_folder) {
  const ProtectedPaths protection(quarantine_folder);
  std::unordered_set<std::string> listed;
  for (const auto& text : requested) {
    if (text.empty()) continue;
    const auto canonical = canonical_form(platform::path_from_text(text));
    const bool new_folder = std::find(saved.begin(), saved.end(), text) == saved.end();
    // Saved folders are recorded too, before they are let through: with "C:\code" saved and listed
    // first, a new "c:/code/" is refused.
    const bool first = listed.insert(path_identity_key(platform::path_text(canonical))).second;
    if (!new_folder) continue;
    if (protection.protects(canonical)) {
      return std::unexpected("不能添加受保护的系统位置：" + text);
    }
    if (!first) return std::unexpected("这个目录已经添加过了：" + text);
  }
  return {};
}

}  // namespace corvell
