/*
 * Writes 16 bytes as version-4 UUID text, and brings several spellings of a UUID to one lower-case
 * hyphenated form. The parser picks the spelling by length alone, adds or strips what differs, and
 * ends in one shared routine that checks the 36-character form.
 */
#include "common/uuid.h"


namespace corvell {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower_hex(char c) {
  return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The 36-character form: hexadecimal digits with hyphens at 8, 13, 18 and 23.
std::optional<std::string> from_hyphenated(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool hyphen_slot = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_slot) {
      if (out[i] != '-') return std::nullopt;
    } else if (!is_hex(out[i])) {
      return std::nullopt;
    } else {
      out[i] = lower_hex(out[i]);
    }
  }
  return out;
}

}  // namespace

std::string uuid_v4_text(std::array<std::byte, 16> bytes) {
  // The low four bits stay as supplied: FF becomes 4F.
  bytes[6] = (bytes[6] & std::byte{0x0f}) | std::byte{0x40};  // version 4
  // Six bits stay as supplied, so the fourth group starts with 8, 9, a or b: FF becomes BF.
  bytes[8] = (bytes[8] & std::byte{0x3f}) | std::byte{0x80};  // RFC variant
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each byte gives two digits, so these indexes put the hyphens at 8, 13, 18 and 23 of the
    // text.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const auto value = std::to_integer<unsigned>(bytes[i]);
    out += kHex[value >> 4];
    out += kHex[value & 0x0f];
  }
  return out;
}

std::optional<std::string> normalize_uuid(std::string_view text) {
  switch (text.size()) {
    case 32: {
      std::string hyphenated;
      for (std::size_t i = 0; i < 32; ++i) {
        if (!is_hex(text[i])) return std::nullopt;
        // These offsets count input digits; the hyphens already added shift them to 8, 13, 18 and
        // 23 in the result.
        if (i == 8 || i == 12 || i == 16 || i == 20) hyphenated += '-';
        hyphenated += text[i];
      }
      return from_hyphenated(hyphenated);
    }
    case 36:
      return from_hyphenated(text);
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return from_hyphenated(text.substr(1, 36));
    case 45: {
      const auto prefix = text.substr(0, 9);
      std::string lowered;
      for (char c : prefix)
        lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (lowered != "urn:uuid:") return std::nullopt;
      // The prefix takes nine of the 45 characters, leaving exactly 36.
      return from_hyphenated(text.substr(9));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace corvell
