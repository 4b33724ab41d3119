/*
 * Paints text with terminal colour sequences and keeps one redrawable line on standard error.
 * `scan_progress` drops events that come too soon, builds a bar and a text, and like `status`
 * hands over to `draw`, which replaces the line in place; `clear` erases it before other output.
 * One mutex guards the throttle state and the writes to the line.
 */
#include "host/cli/terminal_output.h"

#include <iostream>

#include "host/cli/size_text.h"
#include "platform/terminal.h"

namespace corvell::cli {
namespace {

constexpr std::size_t kBarCells = 20;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Signed, because `at` can go below zero: 1234567 gets commas at 4 and 1, then -2 ends the loop.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

}  // namespace

std::string Style::paint(std::string_view text, Colour colour) const {
  if (!colour_ || colour == Colour::none) return std::string(text);
  const char* code = "";
  switch (colour) {
    case Colour::green:
      code = "32";
      break;
    case Colour::yellow:
      code = "33";
      break;
    case Colour::red:
      code = "31";
      break;
    case Colour::cyan:
      code = "36";
      break;
    case Colour::dim:
      code = "2";
      break;
    case Colour::bold:
      code = "1";
      break;
    case Colour::none:
      break;
  }
  // The closing reset ends all attributes, so a painted text inside another would end the outer
  // colour too.
  return "\x1b[" + std::string(code) + "m" + std::string(text) + "\x1b[0m";
}

ProgressLine::ProgressLine(bool enabled, Style style) : enabled_(enabled), style_(style) {}

void ProgressLine::scan_progress(const Json& payload) {
  if (!enabled_) return;
  // `ProgressEvents::emit` is noexcept, so an exception leaving here would end the program.
  try {
    const auto stage = payload.at("stage").get<std::string>();
    const auto percent = payload.at("percent").get<unsigned>();
    const auto now = std::chrono::steady_clock::now();
    {
      // Released before `draw`, which locks the same non-recursive mutex.
      std::lock_guard lock(mutex_);
      // A new stage or 100 percent passes at once, so the throttle can't swallow the final state.
      if (stage == last_stage_ && now - last_draw_ < kRedrawInterval && percent < 100) return;
      last_stage_ = stage;
      last_draw_ = now;
    }
    const std::size_t filled = std::min<std::size_t>(kBarCells, percent * kBarCells / 100);
    std::string bar;
    for (std::size_t i = 0; i < kBarCells; ++i) bar += i < filled ? "█" : "░";
    std::string text = (percent < 10    ? "  "
                        : percent < 100 ? " "
                                        : "") +
                       std::to_string(percent) + "% " + stage + " " +
                       std::to_string(payload.at("completedRoots").get<std::uint64_t>()) + "/" +
                       std::to_string(payload.at("totalRoots").get<std::uint64_t>()) + " · " +
                       thousands(payload.at("scannedEntries").get<std::uint64_t>()) + " 项 · " +
                       format_size(payload.at("scannedBytes").get<std::uint64_t>());
    const auto root = payload.at("currentRoot").get<std::string>();
    if (!root.empty()) text += " · " + root;
    // The bar is the prefix because its colour codes take no columns and must not be cut.
    draw(style_.paint(bar, Colour::cyan) + " ", kBarCells + 1, text);
  } catch (const std::exception&) {
    // A payload of another shape is not drawn.
  }
}

void ProgressLine::status(const std::string& text) {
  if (enabled_) draw({}, 0, text);
}

void ProgressLine::draw(const std::string& prefix, std::size_t prefix_columns,
                        const std::string& text) {
  std::lock_guard lock(mutex_);
  std::size_t columns = platform::terminal_columns(platform::StandardStream::error);
  if (columns == 0) columns = 80;
  // One column stays free so that the line doesn't wrap, as "\r" would return only to the start of
  // its last row: 80 columns less 21 for the bar leave 58.
  const std::size_t room = columns > prefix_columns + 1 ? columns - prefix_columns - 1 : 0;
  std::cerr << "\r\x1b[2K" << prefix << fit_from_left(text, room) << std::flush;
  shown_ = true;
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  // Keeps erase codes out of the output when no line was drawn, as when drawing is disabled.
  if (!shown_) return;
  std::cerr << "\r\x1b[2K" << std::flush;
  shown_ = false;
}

}  // namespace corvell::cli
