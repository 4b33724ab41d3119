#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// The version-4 UUID made of 16 random bytes the caller supplies (from the system's cryptographic
// source), lower-case hyphenated (8-4-4-4-12 hexadecimal digits).
[[nodiscard]] std::string uuid_v4_text(std::array<std::byte, 16> bytes);

// Accepts a UUID written as 32 hexadecimal digits, hyphenated (36 characters), hyphenated in
// braces (38) or hyphenated after "urn:uuid:" (45), letters in either case, and returns its
// lower-case hyphenated form; nullopt for anything else.
[[nodiscard]] std::optional<std::string> normalize_uuid(std::string_view text);

}  // namespace corvell
