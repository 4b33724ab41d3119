#pragma once

// UTF-8 and UTF-16 conversions and the extended-length path form, for the Windows platform
// layer only.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvell::platform {

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_from_wide(std::wstring_view wide);

// UTF-8 as UTF-16; invalid sequences become U+FFFD.
[[nodiscard]] std::wstring wide_from_utf8(std::string_view utf8);

// The path as handed to the system: absolute, "\\?\" form ("\\?\UNC\" for shares), "/" turned
// into "\", "." and ".." resolved, no trailing separator but on a root. In that form the system
// takes the path as it stands, so paths over 260 characters and names that end with a dot or a
// space reach the entry they name.
[[nodiscard]] std::wstring extended_path(const std::filesystem::path& path);

// The path without the "\\?\" prefix that the system's own answers carry.
[[nodiscard]] std::filesystem::path without_extended_prefix(std::wstring path);

}  // namespace corvell::platform
