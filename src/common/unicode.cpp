/*
 * Decodes UTF-8 one code point at a time and builds lower-casing, validation, repair and trimming
 * on that one decoder. Callers advance by the decoded length, which is at least one byte, so their
 * loops also end on malformed input. Lower-casing has a byte-wise path for ASCII; other text is
 * first turned into a list of code points, because the capital sigma depends on its neighbours.
 * The tables are binary-searched and so must be sorted by code point.
 */
#include "common/unicode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvell {
namespace {

// The lower-case mapping and property tables, generated at build time from the Unicode
// Character Database (cmake/generate_unicode_tables.cmake).
#include "unicode_tables.inc"

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

struct Decoded {
  char32_t code;
  std::size_t length;  // bytes taken, at least 1
  bool valid;
};

// One code point at `at`; an invalid sequence gives U+FFFD for its maximal subpart (the longest
// start of a well-formed sequence, or one byte), as the Unicode standard recommends.
Decoded decode(std::string_view bytes, std::size_t at) {
  // `at` must be below the size of `bytes`, as the lead byte is read without a check.
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t trail = 0;
  char32_t code = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // C0 and C1 could only begin overlong forms, so they end in the one-byte error below, like stray
  // continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }
  std::size_t next = at + 1;
  for (std::size_t i = 0; i < trail; ++i, ++next) {
    if (next >= bytes.size()) return {kReplacement, next - at, false};
    const auto byte = static_cast<std::uint8_t>(bytes[next]);
    // The offending byte is not consumed, so decoding resumes on it: E2 82 41 gives one
    // replacement of length 2, then "A".
    if (byte < low || byte > high) return {kReplacement, next - at, false};
    // Only the first continuation byte can have a narrowed range; later ones take the full 80 to
    // BF.
    low = 0x80;
    high = 0xBF;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte & 0x3Fu);
  }
  return {code, next - at, true};
}

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Finds the first range that starts above `code`; only the range before it can then contain the
// code, provided the ranges do not overlap.
template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t code) {
  const auto* end = ranges + N;
  const auto* found = std::upper_bound(
      ranges, end, code, [](char32_t value, const CodeRange& r) { return value < r.first; });
  return found != ranges && code <= (found - 1)->last;
}

const LowerMapping* lower_mapping(char32_t code) {
  const auto* end = std::end(kLowerMappings);
  const auto* found = std::lower_bound(
      std::begin(kLowerMappings), end, code,
      [](const LowerMapping& mapping, char32_t value) { return mapping.code < value; });
  return found != end && found->code == code ? found : nullptr;
}

// Whether the first code point met from `at` in direction `step`, skipping case-ignorable ones,
// is a cased letter (the context of the final-sigma rule).
bool cased_letter_beside(const std::vector<char32_t>& text, std::size_t at, int step) {
  // The index is signed, so stepping left from 0 gives -1 and ends the loop.
  auto index = static_cast<std::ptrdiff_t>(at) + step;
  for (; index >= 0 && index < static_cast<std::ptrdiff_t>(text.size()); index += step) {
    const char32_t code = text[static_cast<std::size_t>(index)];
    if (in_ranges(kCaseIgnorableRanges, code)) continue;
    return in_ranges(kCasedRanges, code);
  }
  return false;
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> codes;
  // The byte count is an upper bound, since a code point takes at least one byte.
  codes.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto decoded = decode(utf8, at);
    codes.push_back(decoded.code);
    at += decoded.length;
  }
  return codes;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  const auto codes = code_points(utf8);
  std::string out;
  out.reserve(utf8.size() + 4);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const char32_t code = codes[i];
    if (code == kCapitalSigma) {
      // Final means a cased letter before and none after: the last letter of "ΟΔΟΣ" becomes "ς",
      // while a "Σ" on its own becomes "σ".
      const bool final = cased_letter_beside(codes, i, -1) && !cased_letter_beside(codes, i, 1);
      append_utf8(final ? kFinalSigma : kSmallSigma, out);
      continue;
    }
    const auto* mapping = lower_mapping(code);
    if (mapping == nullptr) {
      append_utf8(code, out);
      continue;
    }
    for (const char32_t lower : mapping->lower) {
      // One code point may map to several; a zero ends a mapping shorter than its array.
      if (lower == 0) break;
      append_utf8(lower, out);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = decode(bytes, at);
    if (!decoded.valid) return false;
    at += decoded.length;
  }
  return true;
}

std::string sanitize_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = decode(bytes, at);
    append_utf8(decoded.code, out);
    at += decoded.length;
  }
  return out;
}

std::string_view trim_whitespace(std::string_view utf8) {
  // Start: after the leading white space. End: after the last code point that is not white
  // space; an invalid sequence counts as not white space.
  std::size_t start = utf8.size();
  std::size_t end = 0;
  bool leading = true;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto decoded = decode(utf8, at);
    const bool space = decoded.valid && in_ranges(kWhiteSpaceRanges, decoded.code);
    if (!space) {
      // Only the first code point that is not white space sets the start, while each later one
      // moves the end, so inner white space stays.
      if (leading) start = at;
      leading = false;
      end = at + decoded.length;
    }
    at += decoded.length;
  }
  // Empty or all white space: the result is an empty view that still points at the end of the
  // input.
  if (leading) return utf8.substr(utf8.size(), 0);
  return utf8.substr(start, end - start);
}

void append_utf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    // U+00E9 gives C3 A9: the top bits 00011 go into the lead byte, the low six into the next.
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace corvell
