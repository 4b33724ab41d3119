#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace corvell {

// a + b, held at the largest 64-bit value instead of overflowing.
[[nodiscard]] constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Adds `amount` to a total shared between threads, held at the largest 64-bit value.
inline void add_saturating(std::atomic<std::uint64_t>& total, std::uint64_t amount) {
  std::uint64_t current = total.load(std::memory_order_relaxed);
  while (!total.compare_exchange_weak(current, saturating_add(current, amount),
                                      std::memory_order_relaxed)) {
  }
}

}  // namespace corvell
