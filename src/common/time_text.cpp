/*
 * Turns nanosecond UTC times into text of one fixed form and reads the system clock at the same
 * precision.
 */
#include "common/time_text.h"

#include <cstdio>

namespace corvell {

std::string rfc3339_utc(UtcTime time) {
  using namespace std::chrono;
  // Rounds toward the past, so a time before 1970 still has a non-negative time of day: one second
  // before the epoch is 1969-12-31 23:59:59.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{time - day};
  const auto nanos = clock.subseconds().count();

  char buffer[64];
  int length = std::snprintf(
      buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()));
  std::string text(buffer, static_cast<std::size_t>(length));
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%03lld",
                             static_cast<long long>(nanos / 1'000'000));
    } else if (nanos % 1'000 == 0) {
      length =
          std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(nanos / 1'000));
    } else {
      length = std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(nanos));
    }
    text.append(buffer, static_cast<std::size_t>(length));
  }
  // '+' sorts before '.' and before the digits, so a text without a fraction, or with a shorter
  // one, comes ahead of a longer one that starts the same.
  text += "+00:00";
  return text;
}

UtcTime now_utc() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

}  // namespace corvell
