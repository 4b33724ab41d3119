#include "common/json_strictness.h"

#include <algorithm>

#include "common/json.h"

namespace corvell::json {
namespace {

// An object with more names than this keeps them in a set rather than looking through a list.
constexpr std::size_t kFewNames = 16;

// "[json.exception.parse_error.101] parse error at line 2, column 5: syntax error ..." becomes
// "syntax error ... at line 2 column 5".
std::string describe_parse_error(const nlohmann::json::parse_error& error) {
  std::string text = error.what();
  if (auto bracket = text.find("] ");
      text.starts_with("[json.exception.") && bracket != std::string::npos) {
    text.erase(0, bracket + 2);
  }
  constexpr std::string_view kAt = "parse error at line ";
  if (!text.starts_with(kAt)) return text;
  const auto comma = text.find(", column ", kAt.size());
  const auto colon = text.find(": ", kAt.size());
  if (comma == std::string::npos || colon == std::string::npos || colon < comma) return text;
  const auto line = text.substr(kAt.size(), comma - kAt.size());
  const auto column = text.substr(comma + 9, colon - comma - 9);
  return text.substr(colon + 2) + " at line " + line + " column " + column;
}

}  // namespace

std::expected<void, std::string> Strictness::check_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(
        std::string("expected value, found a byte-order mark at line 1 column 1"));
  }
  // The reader would take a NUL byte for the end of the text and ignore what follows it.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    const auto before = text.substr(0, nul);
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const auto line_start = before.rfind('\n');
    const auto column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
    return std::unexpected("unexpected NUL byte at line " + std::to_string(line) + " column " +
                           std::to_string(column));
  }
  return {};
}

std::string Strictness::reader_error(const nlohmann::json::exception& error) {
  if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
    return describe_parse_error(*parse);
  }
  return error.what();
}

bool Strictness::fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool Strictness::open() {
  // Checked before the container opens, so no value deeper than the limit is ever built.
  if (depth_ >= kMaxDepth) {
    return fail("arrays and objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  ++depth_;
  return true;
}

bool Strictness::open_object() {
  if (!open()) return false;
  objects_.emplace_back();
  return true;
}

bool Strictness::open_array() {
  return open();
}

void Strictness::close_object() {
  --depth_;
  if (!objects_.empty()) objects_.pop_back();
}

void Strictness::close_array() {
  --depth_;
}

// A NUL character (written "\u0000") in a text or name: the system calls that receive paths and
// names would end the text there and act on its first part.
bool Strictness::key(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) {
    return fail("a string holding a NUL character");
  }
  if (objects_.empty()) return true;
  auto& names = objects_.back();
  const auto duplicate = [&] { return fail("duplicate field `" + std::string(name) + "`"); };
  if (names.many.empty()) {
    if (std::ranges::find(names.few, name) != names.few.end()) return duplicate();
    if (names.few.size() < kFewNames) {
      names.few.emplace_back(name);
      return true;
    }
    names.many.insert(std::make_move_iterator(names.few.begin()),
                      std::make_move_iterator(names.few.end()));
    names.few.clear();
  }
  if (!names.many.emplace(name).second) return duplicate();
  return true;
}

bool Strictness::string(std::string_view value) {
  if (value.find('\0') != std::string_view::npos) {
    return fail("a string holding a NUL character");
  }
  return true;
}

}  // namespace corvell::json
