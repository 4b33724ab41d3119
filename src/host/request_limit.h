#pragma once

#include <cstddef>
#include <string>

namespace corvell {

// The longest request read, from the headless runner's input or the page's bridge: far more
// than the page ever sends (a request naming every finding of a large scan is a few megabytes).
// A longer one is answered with request_too_long_text() and never parsed.
inline constexpr std::size_t kMaxRequestBytes = 32U << 20;

[[nodiscard]] inline std::string request_too_long_text() {
  return "request is longer than " + std::to_string(kMaxRequestBytes) + " bytes";
}

}  // namespace corvell
