/*
 * Parses JSON under rules stricter than the grammar, renders it, and decodes values into C++
 * types, reporting bad input as error texts. parse_strict checks the raw text first and then lets
 * a Strictness object follow the library's parse events. Compact rendering to a string and to a
 * stream share emit_compact, which splices in text rendered beforehand. The number codecs check
 * sign and range, and Fields carries the first error of a record to finish().
 */
#include "common/json.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <set>
#include <string_view>

#include "common/json_strictness.h"
#include "common/prerendered_json.h"

namespace corvell::json {
namespace {

// A rule of Strictness broken while the reader builds the value.
struct BrokenRule {};

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) {
  // The library skips a leading byte-order mark by itself, so the mark has to be caught in the raw
  // text before parsing starts.
  if (auto checked = Strictness::check_text(text); !checked) {
    return std::unexpected(checked.error());
  }
  Strictness rules;
  auto apply_rules = [&rules](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    bool kept = true;
    switch (event) {
      case Json::parse_event_t::array_start:
        kept = rules.open_array();
        break;
      case Json::parse_event_t::array_end:
        rules.close_array();
        break;
      case Json::parse_event_t::object_start:
        kept = rules.open_object();
        break;
      case Json::parse_event_t::object_end:
        rules.close_object();
        break;
      case Json::parse_event_t::value:
        if (parsed.is_string()) kept = rules.string(parsed.get_ref<const std::string&>());
        break;
      case Json::parse_event_t::key:
        kept = rules.key(parsed.get_ref<const std::string&>());
        break;
    }
    // Returning false would only make the library drop this value and parse on. Throwing stops it
    // at once, and rules.error() already holds the reason.
    if (!kept) throw BrokenRule{};
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), apply_rules);
  } catch (const BrokenRule&) {
    return std::unexpected(rules.error());
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(Strictness::reader_error(error));
  }
}

// With the replace handler, invalid UTF-8 in a string is written as U+FFFD; the library's default
// would throw.
std::string render_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Marks a binary value that holds JSON text rendered beforehand.
constexpr std::uint8_t kPrerendered = 0x4a;

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Any binary value counts here, whatever its subtype; emit_compact tells the subtypes apart. The
// search covers the whole subtree and is repeated at each level emit_compact descends into.
bool holds_prerendered(const Json& value) {
  if (value.is_binary()) return true;
  if (!value.is_structured()) return false;
  for (const auto& member : value) {
    if (holds_prerendered(member)) return true;
  }
  return false;
}

// Hands the compact text of `value` to `emit` (called with std::string_view pieces): a part that
// holds no text rendered beforehand is dumped whole, pre-rendered text is passed on as it is.
template <typename Emit>
void emit_compact(const Json& value, const Emit& emit) {
  if (!holds_prerendered(value)) {
    emit(dump_compact(value));
  } else if (value.is_object()) {
    emit("{");
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) emit(",");
      first = false;
      // The name goes through the dumper too, so quotes and control characters in it are escaped.
      emit(dump_compact(Json(key)));
      emit(":");
      emit_compact(member, emit);
    }
    emit("}");
  } else if (value.is_array()) {
    emit("[");
    bool first = true;
    for (const auto& item : value) {
      if (!first) emit(",");
      first = false;
      emit_compact(item, emit);
    }
    emit("]");
  } else if (value.get_binary().has_subtype() && value.get_binary().subtype() == kPrerendered) {
    // These bytes go out without parsing or escaping, so the caller of prerendered() must supply
    // one complete JSON value.
    const auto& bytes = value.get_binary();
    emit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    emit(dump_compact(value));
  }
}

}  // namespace

Json prerendered(std::vector<std::uint8_t> text) {
  return Json::binary(std::move(text), kPrerendered);
}

std::string render_compact(const Json& value) {
  std::string out;
  emit_compact(value, [&out](std::string_view piece) { out += piece; });
  return out;
}

void write_compact(const Json& value, std::ostream& out) {
  emit_compact(value, [&out](std::string_view piece) { out << piece; });
}

std::string type_mismatch(std::string_view expected, const Json& found) {
  // type_name() says "number" for all numbers, so fractions and negative integers get their own
  // wording. For -5 read as unsigned the message ends in "found negative integer".
  std::string name = found.type_name();
  if (found.is_number_float()) name = "floating-point number";
  if (found.is_number_integer() && !found.is_number_unsigned()) name = "negative integer";
  return "invalid type: expected " + std::string(expected) + ", found " + name;
}

std::expected<std::uint64_t, std::string> Codec<std::uint64_t>::decode(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // The parser stores non-negative integers as unsigned, but a value built from a signed C++
  // integer stays signed even when it is 5. This branch accepts that one; 5.0 is a float and is
  // refused.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::unexpected(type_mismatch("an unsigned 64-bit integer", value));
}

std::expected<std::uint32_t, std::string> Codec<std::uint32_t>::decode(const Json& value) {
  auto wide = Codec<std::uint64_t>::decode(value);
  // The error is built anew because the inner one would speak of 64 bits. So -1 gets this type
  // error, while 4294967296, one past the maximum, gets the range error below.
  if (!wide) return std::unexpected(type_mismatch("an unsigned 32-bit integer", value));
  if (*wide > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected("invalid value: " + std::to_string(*wide) +
                           " does not fit in an unsigned 32-bit integer");
  }
  return static_cast<std::uint32_t>(*wide);
}

std::expected<std::int64_t, std::string> Codec<std::int64_t>::decode(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto wide = value.get<std::uint64_t>();
    // Checked before the cast: 9223372036854775808, one past the signed maximum, would otherwise
    // turn negative.
    if (wide > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected("invalid value: " + std::to_string(wide) +
                             " does not fit in a signed 64-bit integer");
    }
    return static_cast<std::int64_t>(wide);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(type_mismatch("a signed 64-bit integer", value));
}

// Only a pointer to `value` is kept, so it must outlive this object. For a non-object the error is
// set here and object_ stays null; later reads find no member and leave this first error in place.
Fields::Fields(const Json& value) {
  if (value.is_object()) {
    object_ = &value;
  } else {
    error_ = type_mismatch("an object", value);
  }
}

const Json* Fields::find(std::string_view name) const {
  if (object_ == nullptr) return nullptr;
  const auto it = object_->find(std::string(name));
  return it == object_->end() ? nullptr : &*it;
}

std::expected<void, std::string> Fields::finish() const {
  if (error_) return std::unexpected(*error_);
  return {};
}

}  // namespace corvell::json
