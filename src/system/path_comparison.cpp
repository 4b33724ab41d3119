#include "system/path_comparison.h"

#include <algorithm>

#include "common/unicode.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace corvell {

std::string lower_case(std::string_view utf8) {
  const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return to_lower(utf8);
  std::string out(utf8);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string comparison_form_of_text(std::string_view text) {
  std::string out = lower_case(text);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string comparison_form(const std::filesystem::path& path) {
  return comparison_form_of_text(platform::path_text(path));
}

std::filesystem::path canonical_form(const std::filesystem::path& path) {
  auto resolved = platform::canonical_path(path);
  return resolved ? *resolved : path;
}

bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer) {
    if (outer->empty()) continue;  // a trailing separator adds no component
    while (inner != path.end() && inner->empty()) ++inner;
    if (inner == path.end() || *inner != *outer) return false;
    ++inner;
  }
  return true;
}

bool is_same_or_inside_text(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  if (!folder.empty() && folder.back() == '\\') return path.starts_with(folder);
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '\\';
}

}  // namespace corvell
