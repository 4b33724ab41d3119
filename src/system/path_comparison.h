#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// The comparison form on which every path rule works: the path's text (U+FFFD for what is not
// Unicode), every separator written "\", lower-cased with the full Unicode mapping. Where "\" is
// no separator (Linux), a "\" inside a name is written "/" instead, so that a rule written with
// separators only ever matches whole components.
[[nodiscard]] std::string comparison_form(const std::filesystem::path& path);
[[nodiscard]] std::string comparison_form_of_text(std::string_view text);

// The comparison form of a folder's child, from the folder's own comparison form and the
// child's name.
[[nodiscard]] std::string child_comparison_form(std::string_view parent_comparison,
                                                std::string_view name);

// The key under which two path texts name the same entry: the text itself where names differ
// by letter case, its lower-cased form where they do not. No other normalisation ("/" and "\\"
// and trailing separators still make different keys).
[[nodiscard]] std::string path_identity_key(std::string_view text);

// The canonical form the scan gives its roots: the system's final path of an existing entry, or
// the path as given when it cannot be resolved.
[[nodiscard]] std::filesystem::path canonical_form(const std::filesystem::path& path);

// Whether `path` equals `folder` or lies inside it, compared on whole components (without regard
// to letter case where the platform's names do not differ by case).
[[nodiscard]] bool is_same_or_inside(const std::filesystem::path& path,
                                     const std::filesystem::path& folder);

// The same test on comparison forms: equal, or `folder` followed by "\" begins `path`.
[[nodiscard]] bool is_same_or_inside_text(std::string_view path, std::string_view folder);

// A path without trailing separators (the root keeps its own).
[[nodiscard]] std::filesystem::path without_trailing_separators(const std::filesystem::path& path);

// The parent of a path, none when the path has no last component.
[[nodiscard]] std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path);

}  // namespace corvell
