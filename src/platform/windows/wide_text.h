#pragma once

// UTF-8 and UTF-16 conversions, the system's error texts and the extended-length path form: the
// one helper of every Windows file (the platform layer, the desktop shell and the tests).
//
// One rule for text that is not valid: each invalid sequence (an unpaired surrogate, a byte that
// begins no UTF-8 character) becomes U+FFFD, in both directions. A caller that must refuse such
// text instead asks is_valid_utf16 or is_valid_utf8 (common/unicode.h) first.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvell::platform {

// UTF-16 as UTF-8.
[[nodiscard]] std::string utf8_from_wide(std::wstring_view wide);

// UTF-8 as UTF-16. Valid text is converted in place, never copied first (the secret store hands
// the key through here).
[[nodiscard]] std::wstring wide_from_utf8(std::string_view utf8);

// Whether every surrogate of the text is paired.
[[nodiscard]] bool is_valid_utf16(std::wstring_view wide);

// The system's text for an error code in the user's language (FormatMessageW), white space at its
// end removed: from the message table of the loaded module `module` (e.g. L"winhttp.dll") when it
// has one, else from the system's. Empty when neither knows the code.
[[nodiscard]] std::string system_message(unsigned long code, const wchar_t* module = nullptr);

// The path as handed to the system: absolute, "\\?\" form ("\\?\UNC\" for shares), "/" turned
// into "\", "." and ".." resolved, no trailing separator but on a root. In that form the system
// takes the path as it stands, so paths over 260 characters and names that end with a dot or a
// space reach the entry they name.
[[nodiscard]] std::wstring extended_path(const std::filesystem::path& path);

// The path without the "\\?\" prefix that the system's own answers carry.
[[nodiscard]] std::filesystem::path without_extended_prefix(std::wstring path);

}  // namespace corvell::platform
