#pragma once

// Sizes as people write and read them: "500M", "2G", "1.5 GiB".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvell::cli {

// A number of bytes, optionally with a fraction and a unit K, M, G or T (powers of 1024; "KB",
// "KiB" and lower case mean the same) or B. Nothing for anything else or a value beyond 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_size(std::string_view text);

// Bytes for reading: "512 B", "1.5 KiB", "23.4 MiB", "2.0 GiB".
[[nodiscard]] std::string format_size(std::uint64_t bytes);

// The width of a text on a terminal: East Asian wide characters take two columns.
[[nodiscard]] std::size_t display_width(std::string_view utf8);

// The text cut to at most `columns` columns; a cut text starts with "…" and keeps its end.
[[nodiscard]] std::string fit_from_left(std::string_view utf8, std::size_t columns);

// The text padded with spaces to `columns` columns (a longer text is left as it is).
[[nodiscard]] std::string pad_right(std::string_view utf8, std::size_t columns);
[[nodiscard]] std::string pad_left(std::string_view utf8, std::size_t columns);

}  // namespace corvell::cli
