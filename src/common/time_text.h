#pragma once

#include <string>

#include "platform/file_system.h"

namespace corvell {

// RFC 3339 text in UTC: YYYY-MM-DDTHH:MM:SS, a fraction only when the sub-second part is not
// zero (3 digits for whole milliseconds, else 6 for whole microseconds, else 9), then "+00:00".
// Texts of this form order by time when compared byte by byte.
[[nodiscard]] std::string rfc3339_utc(platform::FileTime time);

// The current time of the system clock.
[[nodiscard]] platform::FileTime now_utc();

}  // namespace corvell
