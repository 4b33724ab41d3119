#pragma once

#include <cstdint>
#include <vector>

#include "common/json.h"

namespace corvell::json {

// A value that stands for JSON text rendered beforehand, so that a large answer need not exist
// as a tree of values and as text at once. render_compact writes the text as it is; nothing
// else reads such a value.
[[nodiscard]] Json prerendered(std::vector<std::uint8_t> text);

}  // namespace corvell::json
