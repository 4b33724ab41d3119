/*
 * Converts byte counts to and from text, and measures, cuts and pads UTF-8 text by terminal
 * columns instead of bytes. Cutting and padding rest on `display_width`, which decodes one code
 * point at a time and counts it as one or two columns. Nothing is kept between calls.
 */
#include "host/cli/size_text.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace corvell::cli {
namespace {

// One code point from UTF-8 (malformed bytes count as one column each).
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : 4;
  // A sequence cut off by the end of the text is taken as one byte, which keeps the reads below in
  // bounds.
  if (at + length > text.size()) length = 1;
  // The mask drops the length bits of the lead byte: for C3 A9, 0x7F >> 2 is 0x1F, which leaves 3,
  // and the loop gives (3 << 6) | 0x29 = 0xE9.
  char32_t point = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  at += length;
  return point;
}

bool is_wide(char32_t point) {
  return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
         (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
         (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
         (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x1F300 && point <= 0x1FAFF) ||
         (point >= 0x20000 && point <= 0x3FFFD);
}

std::size_t width_of(char32_t point) {
  return is_wide(point) ? 2 : 1;
}

}  // namespace

std::optional<std::uint64_t> parse_size(std::string_view text) {
  std::size_t at = 0;
  double whole = 0;
  bool digits = false;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    whole = whole * 10 + (text[at++] - '0');
    digits = true;
  }
  if (at < text.size() && text[at] == '.') {
    double scale = 0.1;
    for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
      whole += (text[at] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  while (at < text.size() && text[at] == ' ') ++at;
  std::string unit;
  for (; at < text.size(); ++at)
    unit += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
  double factor = 1;
  static constexpr std::array<std::string_view, 4> kUnits{"K", "M", "G", "T"};
  if (!unit.empty() && unit != "B") {
    std::size_t index = kUnits.size();
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
      if (unit == kUnits[i] || unit == std::string(kUnits[i]) + "B" ||
          unit == std::string(kUnits[i]) + "IB") {
        index = i;
      }
    }
    if (index == kUnits.size()) return std::nullopt;
    factor = std::pow(1024.0, static_cast<double>(index + 1));
  }
  const double bytes = std::floor(whole * factor);
  // As a double this constant is 2^64, so whatever passes fits the cast, which would be undefined
  // beyond that range.
  if (bytes >= 18446744073709551615.0) return std::nullopt;
  return static_cast<std::uint64_t>(bytes);
}

std::string format_size(std::uint64_t bytes) {
  static constexpr std::array<const char*, 6> kUnits{"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  std::array<char, 32> text{};
  // From 10 up the decimal is dropped: 1536 gives "1.5 KiB" and 15360 gives "15 KiB".
  std::snprintf(text.data(), text.size(), value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text.data();
}

std::size_t display_width(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < utf8.size();) width += width_of(next_code_point(utf8, at));
  return width;
}

// The ellipsis takes one column, then whole code points are taken from the end: "abcdef" in 4
// columns gives "…def". A wide character that would overrun is left out, so the result can be a
// column short.
std::string fit_from_left(std::string_view utf8, std::size_t columns) {
  if (display_width(utf8) <= columns) return std::string(utf8);
  if (columns == 0) return {};
  // Code points with their widths, then as many from the end as fit after the ellipsis.
  std::vector<std::pair<std::size_t, std::size_t>> points;  // start, width
  for (std::size_t at = 0; at < utf8.size();) {
    // Saved first, because decoding moves `at` to the next code point.
    const std::size_t start = at;
    points.emplace_back(start, width_of(next_code_point(utf8, at)));
  }
  std::size_t width = 1;  // the ellipsis
  std::size_t from = utf8.size();
  for (auto point = points.rbegin(); point != points.rend(); ++point) {
    if (width + point->second > columns) break;
    width += point->second;
    from = point->first;
  }
  return "…" + std::string(utf8.substr(from));
}

std::string pad_right(std::string_view utf8, std::size_t columns) {
  const auto width = display_width(utf8);
  return std::string(utf8) + std::string(width < columns ? columns - width : 0, ' ');
}

std::string pad_left(std::string_view utf8, std::size_t columns) {
  const auto width = display_width(utf8);
  return std::string(width < columns ? columns - width : 0, ' ') + std::string(utf8);
}

}  // namespace corvell::cli
