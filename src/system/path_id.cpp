/*
 * Turns a path text into a fixed-width identifier: the 64-bit hash is cut into sixteen 4-bit
 * digits, highest first, so leading zeros stay.
 */
#include "system/path_id.h"

#include <cstdint>

#include "system/path_comparison.h"
#include "system/siphash.h"

namespace corvell {

std::string path_id(std::string_view text) {
  std::string bytes = path_identity_key(text);
  bytes.push_back('\xff');
  const std::uint64_t hash = siphash13(0, 0, bytes);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string id(16, '0');
  for (int i = 0; i < 16; ++i)
    id[static_cast<std::size_t>(i)] = kDigits[(hash >> (60 - 4 * i)) & 0xf];
  return id;
}

}  // namespace corvell
