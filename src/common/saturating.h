#pragma once

#include <cstdint>
#include <limits>

namespace corvell {

// a + b, held at the largest 64-bit value instead of overflowing.
[[nodiscard]] constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

}  // namespace corvell
