#pragma once

#include <chrono>
#include <string>

namespace corvell {

// A moment in UTC, to the nanosecond (the file system's times are of the same type).
using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// RFC 3339 text in UTC: YYYY-MM-DDTHH:MM:SS, a fraction only when the sub-second part is not
// zero (3 digits for whole milliseconds, else 6 for whole microseconds, else 9), then "+00:00".
// Texts of this form order by time when compared byte by byte.
[[nodiscard]] std::string rfc3339_utc(UtcTime time);

// The current time of the system clock.
[[nodiscard]] UtcTime now_utc();

}  // namespace corvell
