#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace corvell {

// A random version-4 UUID from the system's cryptographic source, lower-case hyphenated
// (8-4-4-4-12 hexadecimal digits).
[[nodiscard]] platform::OsResult<std::string> new_uuid_v4();

// Accepts a UUID written as 32 hexadecimal digits, hyphenated (36 characters), hyphenated in
// braces (38) or hyphenated after "urn:uuid:" (45), letters in either case, and returns its
// lower-case hyphenated form; nullopt for anything else.
[[nodiscard]] std::optional<std::string> normalize_uuid(std::string_view text);

}  // namespace corvell
