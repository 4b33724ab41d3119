#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvell::json {

// The rules every JSON text from outside is held to beyond the grammar, applied event by event
// as a reader meets them (json::parse_strict into a value, or a reader that decodes a record
// straight from the text): no byte-order mark and no NUL byte in the text, no NUL character in a
// string or member name, no member given twice in one object, no nesting deeper than kMaxDepth.
// Each event answers false once the text breaks a rule; error() then names the rule.
class Strictness {
 public:
  // What the text shows before it is read: a byte-order mark or a NUL byte.
  [[nodiscard]] static std::expected<void, std::string> check_text(std::string_view text);

  // The text of an error the JSON reader itself raises (grammar, UTF-8, number range).
  [[nodiscard]] static std::string reader_error(const nlohmann::json::exception& error);

  [[nodiscard]] bool open_object();
  [[nodiscard]] bool open_array();
  void close_object();
  void close_array();
  [[nodiscard]] bool key(std::string_view name);
  [[nodiscard]] bool string(std::string_view value);

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  // The names of one open object; a set once it has more than a few.
  struct OpenObject {
    std::vector<std::string> few;
    std::set<std::string, std::less<>> many;
  };

  [[nodiscard]] bool open();
  [[nodiscard]] bool fail(std::string text);

  int depth_ = 0;
  std::vector<OpenObject> objects_;
  std::string error_;
};

}  // namespace corvell::json
