/*
 * Turns paths into the text form that path rules match on, and answers containment, parent and
 * identity questions. Both comparison_form and child_comparison_form go through
 * comparison_form_of_text, so separators and letter case are treated alike in each.
 * is_same_or_inside_text expects two arguments already in that form, while is_same_or_inside takes
 * plain paths and compares them component by component.
 */
#include "system/path_comparison.h"

#include <algorithm>

#include "common/unicode.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace corvell {

std::string comparison_form_of_text(std::string_view text) {
  std::string out = to_lower(text);
  if (platform::is_path_separator(platform::NativeChar('\\'))) {
    std::replace(out.begin(), out.end(), '/', '\\');
  } else {
    // Where "\" is an ordinary character of a name, it must never pass for a separator: it
    // takes the place of "/", which no name holds, so every rule meets whole components only.
    for (auto& c : out) {
      // Both swaps happen in one pass, so a character just written is not turned back: "/x/a\b"
      // becomes "\x\a/b".
      if (c == '/') {
        c = '\\';
      } else if (c == '\\') {
        c = '/';
      }
    }
  }
  return out;
}

std::string child_comparison_form(std::string_view parent_comparison, std::string_view name) {
  std::string out;
  out.reserve(parent_comparison.size() + name.size() + 1);
  out.append(parent_comparison);
  // A parent such as "c:\" already ends in the separator and gets no second one.
  if (out.empty() || out.back() != '\\') out.push_back('\\');
  out.append(comparison_form_of_text(name));
  return out;
}

std::string comparison_form(const std::filesystem::path& path) {
  return comparison_form_of_text(platform::path_text(path));
}

std::string path_identity_key(std::string_view text) {
  return platform::names_differ_by_case() ? std::string(text) : to_lower(text);
}

std::filesystem::path canonical_form(const std::filesystem::path& path) {
  auto resolved = platform::canonical_path(path);
  return resolved ? *resolved : path;
}

namespace {

// Whether two components name the same entry, as the platform compares names.
bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  return !platform::names_differ_by_case() &&
         to_lower(platform::path_text(a)) == to_lower(platform::path_text(b));
}

}  // namespace

bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer) {
    if (outer->empty()) continue;  // a trailing separator adds no component
    while (inner != path.end() && inner->empty()) ++inner;
    // A path that runs out first lies above the folder: "/a" is not inside "/a/b".
    if (inner == path.end() || !same_name(*inner, *outer)) return false;
    ++inner;
  }
  return true;
}

bool is_same_or_inside_text(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  if (!folder.empty() && folder.back() == '\\') return path.starts_with(folder);
  // The next character must be a separator, or "\a\bc" would pass as inside "\a\b".
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '\\';
}

std::filesystem::path without_trailing_separators(const std::filesystem::path& path) {
  auto text = path.native();
  while (text.size() > 1 && platform::is_path_separator(text.back())) text.pop_back();
  return std::filesystem::path(std::move(text));
}

std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path) {
  // A bare root ends the climb here, while a single relative name still yields an empty parent
  // path.
  if (!path.has_relative_path()) return std::nullopt;
  auto parent = path.parent_path();
  if (parent == path) return std::nullopt;
  return parent;
}

}  // namespace corvell
