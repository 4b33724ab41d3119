#pragma once

#include <string>

namespace corvell {

// An HTTP status as number and standard reason phrase, e.g. "404 Not Found"; a code without a
// standard phrase is followed by "<unknown status code>".
[[nodiscard]] std::string status_text(long status);

}  // namespace corvell
