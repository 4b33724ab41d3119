#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvell {

// Full Unicode lower-case mapping, with a fast path for ASCII text.
[[nodiscard]] std::string lower_case(std::string_view utf8);

// The comparison form on which every path rule works: the path's text (U+FFFD for what is not
// Unicode), every "/" turned into "\", lower-cased with the full Unicode mapping.
[[nodiscard]] std::string comparison_form(const std::filesystem::path& path);
[[nodiscard]] std::string comparison_form_of_text(std::string_view text);

// The canonical form the scan gives its roots: the system's final path of an existing entry, or
// the path as given when it cannot be resolved.
[[nodiscard]] std::filesystem::path canonical_form(const std::filesystem::path& path);

// Whether `path` equals `folder` or lies inside it, compared on whole components.
[[nodiscard]] bool is_same_or_inside(const std::filesystem::path& path,
                                     const std::filesystem::path& folder);

// The same test on comparison forms: equal, or `folder` followed by "\" begins `path`.
[[nodiscard]] bool is_same_or_inside_text(std::string_view path, std::string_view folder);

}  // namespace corvell
