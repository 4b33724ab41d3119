#pragma once

#include <string>
#include <string_view>

namespace corvell {

// The stable identifier of a path text, used for catalog entries and findings: SipHash-1-3 with a
// zero key over the UTF-8 bytes of the lower-cased text followed by one 0xFF byte, written as 16
// lower-case hexadecimal digits. Texts that differ only in letter case share an identifier.
[[nodiscard]] std::string path_id(std::string_view text);

}  // namespace corvell
