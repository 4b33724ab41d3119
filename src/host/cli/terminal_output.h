#pragma once

// How the command line writes for people: colour only on a terminal and never with NO_COLOR set,
// and a progress line on standard error only when it is a terminal.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json.h"

namespace corvell::cli {

enum class Colour { none, green, yellow, red, cyan, dim, bold };

// Whether a stream gets colour: it is a terminal and NO_COLOR is not set (to anything).
class Style {
 public:
  explicit Style(bool colour) : colour_(colour) {}
  [[nodiscard]] std::string paint(std::string_view text, Colour colour) const;

 private:
  bool colour_;
};

// The progress line on standard error: the scan's stage, its roots, entries and bytes so far,
// percentage and the folder in hand, from the scan's progress events; or a line of status for other
// long work. Drawn only when standard error is a terminal; thread-safe.
class ProgressLine {
 public:
  ProgressLine(bool enabled, Style style);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void scan_progress(const Json& payload);
  void status(const std::string& text);
  // Removes the line, so that what follows starts on a clean line.
  void clear();

 private:
  // Draws `prefix` (which may hold colour sequences and takes `prefix_columns` columns), then as
  // much of the end of `text` as fits on the line.
  void draw(const std::string& prefix, std::size_t prefix_columns, const std::string& text);

  bool enabled_;
  Style style_;
  std::mutex mutex_;
  bool shown_ = false;
  std::string last_stage_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace corvell::cli
