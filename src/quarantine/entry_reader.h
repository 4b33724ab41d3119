#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quarantine/quarantine_entry.h"

namespace corvell {

// Decodes the text of one record (an item's manifest.json) straight into its entry, without
// building a JSON value first. The answer is the one json::parse_strict followed by
// json::decode<QuarantineEntry> gives for every text, its error texts included: the text's own
// errors in the order they stand in it (grammar, invalid UTF-8, a NUL, a member given twice, too
// deep a nesting), then a missing member or one of the wrong type, in the record's member order.
// Unknown members are read and ignored.
[[nodiscard]] std::expected<QuarantineEntry, std::string> read_entry_text(std::string_view text);

}  // namespace corvell
