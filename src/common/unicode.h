#pragma once

#include <string>
#include <string_view>

namespace corvell {

// Full Unicode lower-case mapping (not locale-tailored), e.g. "İ" becomes "i̇" and "ẞ" "ß".
// Invalid UTF-8 in the input is replaced by U+FFFD first.
[[nodiscard]] std::string to_lower(std::string_view utf8);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string sanitize_utf8(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Appends one code point (a scalar value) as UTF-8.
void append_utf8(char32_t code, std::string& out);

// The text without Unicode white space at either end.
[[nodiscard]] std::string_view trim_whitespace(std::string_view utf8);

}  // namespace corvell
