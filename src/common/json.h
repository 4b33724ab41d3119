#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// JSON values keep their members in insertion order, so records are written in the order the
// file formats and command results define.
using Json = nlohmann::ordered_json;

namespace json {

// How deeply arrays and objects may nest in JSON that comes from outside (requests, records,
// settings, model answers). Copying, rendering and comparing a value recurse once per level, so
// a deeper text is refused while it is read rather than trusted to the stack.
inline constexpr int kMaxDepth = 256;

// Parses exactly one JSON value. Only JSON white space may follow it; a byte-order mark, a
// member given twice in one object and nesting deeper than kMaxDepth levels are errors. The
// error text names the problem and ends with its line and column where the reader knows them.
[[nodiscard]] std::expected<Json, std::string> parse_strict(std::string_view text);

// Two-space indentation, each member on its own line, no newline at the end, non-ASCII written
// as UTF-8 and only the escapes JSON requires.
[[nodiscard]] std::string render_pretty(const Json& value);

// No spaces and no line breaks.
[[nodiscard]] std::string render_compact(const Json& value);

// The same text written straight to a stream, piece by piece: a large pre-rendered answer is
// written as it is, never copied into a second text first.
void write_compact(const Json& value, std::ostream& out);

// Decoding of one value into a C++ type; specialise `decode` for records.
template <class T>
struct Codec;

template <class T>
[[nodiscard]] std::expected<T, std::string> decode(const Json& value) {
  return Codec<T>::decode(value);
}

[[nodiscard]] std::string type_mismatch(std::string_view expected, const Json& found);

template <>
struct Codec<std::string> {
  static std::expected<std::string, std::string> decode(const Json& value) {
    if (!value.is_string()) return std::unexpected(type_mismatch("a string", value));
    return value.get<std::string>();
  }
};

template <>
struct Codec<bool> {
  static std::expected<bool, std::string> decode(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(type_mismatch("a boolean", value));
    return value.get<bool>();
  }
};

template <>
struct Codec<std::uint64_t> {
  static std::expected<std::uint64_t, std::string> decode(const Json& value);
};

template <>
struct Codec<std::uint32_t> {
  static std::expected<std::uint32_t, std::string> decode(const Json& value);
};

template <>
struct Codec<std::int64_t> {
  static std::expected<std::int64_t, std::string> decode(const Json& value);
};

template <>
struct Codec<Json> {
  static std::expected<Json, std::string> decode(const Json& value) { return value; }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> decode(const Json& value) {
    if (!value.is_array()) return std::unexpected(type_mismatch("an array", value));
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = Codec<T>::decode(value[i]);
      if (!item) return std::unexpected("item " + std::to_string(i) + ": " + item.error());
      items.push_back(std::move(*item));
    }
    return items;
  }
};

// Reads the members of one object by name: unknown members are ignored, a missing required
// member or a value of the wrong type is an error. The first error wins.
//
//   json::Fields fields(value);
//   fields.required("paths", request.paths);
//   if (auto done = fields.finish(); !done) return std::unexpected(done.error());
class Fields {
 public:
  explicit Fields(const Json& value);

  template <class T>
  void required(std::string_view name, T& out) {
    const Json* member = find(name);
    if (member == nullptr) {
      if (!error_) error_ = "missing field `" + std::string(name) + "`";
      return;
    }
    assign(name, *member, out);
  }

  // A missing member and null both leave `out` empty.
  template <class T>
  void optional(std::string_view name, std::optional<T>& out) {
    const Json* member = find(name);
    out.reset();
    if (member == nullptr || member->is_null()) return;
    T value{};
    assign(name, *member, value);
    if (!error_) out = std::move(value);
  }

  [[nodiscard]] std::expected<void, std::string> finish() const;

 private:
  [[nodiscard]] const Json* find(std::string_view name) const;

  template <class T>
  void assign(std::string_view name, const Json& member, T& out) {
    if (error_) return;
    auto decoded = Codec<T>::decode(member);
    if (!decoded) {
      error_ = "field `" + std::string(name) + "`: " + decoded.error();
      return;
    }
    out = std::move(*decoded);
  }

  const Json* object_ = nullptr;
  std::optional<std::string> error_;
};

}  // namespace json
}  // namespace corvell
