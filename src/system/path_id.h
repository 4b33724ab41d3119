#pragma once

#include <string>
#include <string_view>

namespace corvell {

// The stable identifier of a path text, used for catalog entries and findings: SipHash-1-3 with a
// zero key over the UTF-8 bytes of the text's identity key (path_identity_key) followed by one
// 0xFF byte, written as 16 lower-case hexadecimal digits. Where names do not differ by letter case
// (Windows) the key is the lower-cased text, so texts that differ only in case share an
// identifier; where they do (Linux) the key is the text as it is, so two folders whose names
// differ only in case keep two identifiers.
[[nodiscard]] std::string path_id(std::string_view text);

}  // namespace corvell
