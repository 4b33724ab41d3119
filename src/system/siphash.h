#pragma once

#include <cstdint>
#include <string_view>

namespace corvell {

// SipHash-1-3 (one compression round, three finalisation rounds) of `bytes` under the 128-bit key
// (key0, key1), each half read little-endian as in the reference implementation.
[[nodiscard]] std::uint64_t siphash13(std::uint64_t key0, std::uint64_t key1,
                                      std::string_view bytes);

}  // namespace corvell
