/*
 * Reads one quarantine entry from JSON text without building a JSON tree. After a check of the
 * whole text, the parser's events apply the strictness rules and note the kind and value of each
 * known member in a table with one slot per member. Only when the text has been read to its end
 * are the slots decoded into the entry, in an order fixed by the code. So a fault in the text is
 * reported before a missing or mistyped member, and which member is reported does not depend on
 * the order in the text.
 */
#include "quarantine/entry_reader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/json_strictness.h"

namespace corvell {
namespace {

// The members the entry is made of, a record's and its project's.
enum class Member : std::uint8_t {
  id,
  name,
  originalPath,
  category,
  sizeBytes,
  itemCount,
  quarantinedAt,
  allocatedBytes,
  // The project's own members follow in the same list, so the record and its project share one set
  // of slots.
  project,
  projectPath,
  projectName,
  projectKind,
  projectLastActivityAt,
  projectRebuild,
  // Gives the slot arrays their size. none has the same value, one past the last slot, so it has
  // to be ruled out before a member is used as an index.
  count,
  none = count,
};

// What a member's value was, as far as its decoding cares.
enum class Found : std::uint8_t {
  // Has to stay first: the value-initialised table relies on zero meaning that the member was not
  // met.
  absent,
  null,
  boolean,
  string,
  // The parser reports an integer without a minus sign as unsigned.
  unsigned_number,
  signed_number,  // written with a minus sign
  float_number,
  array,
  object,
};

// The type name the decoders give in "invalid type: expected …, found {name}".
const char* found_name(Found found) {
  switch (found) {
    case Found::absent:
    case Found::null:
      return "null";
    case Found::boolean:
      return "boolean";
    case Found::string:
      return "string";
    case Found::unsigned_number:
      return "number";
    case Found::signed_number:
      return "negative integer";
    case Found::float_number:
      return "floating-point number";
    case Found::array:
      return "array";
    case Found::object:
      return "object";
  }
  return "null";
}

// For a number where text is due: "invalid type: expected a string, found number".
std::string mismatch(std::string_view expected, Found found) {
  return "invalid type: expected " + std::string(expected) + ", found " + found_name(found);
}

struct MemberName {
  std::string_view text;
  Member member;
};

constexpr std::array kRecordMembers{
    MemberName{"id", Member::id},
    MemberName{"name", Member::name},
    MemberName{"originalPath", Member::originalPath},
    MemberName{"category", Member::category},
    MemberName{"sizeBytes", Member::sizeBytes},
    MemberName{"itemCount", Member::itemCount},
    MemberName{"quarantinedAt", Member::quarantinedAt},
    MemberName{"allocatedBytes", Member::allocatedBytes},
    MemberName{"project", Member::project},
};

// "name" is in both tables, so the table to search is picked by the object that is open, not by
// the key alone.
constexpr std::array kProjectMembers{
    MemberName{"path", Member::projectPath},
    MemberName{"name", Member::projectName},
    MemberName{"kind", Member::projectKind},
    MemberName{"lastActivityAt", Member::projectLastActivityAt},
    MemberName{"rebuild", Member::projectRebuild},
};

// Names must match exactly, case included; an unknown name gives none, and its value is then
// dropped.
template <std::size_t N>
Member member_named(const std::array<MemberName, N>& members, std::string_view name) {
  for (const auto& known : members) {
    if (known.text == name) return known.member;
  }
  return Member::none;
}

// The values met for each member while the text is read; decoded into the entry once the whole
// text has been read without error.
struct MetValues {
  // One slot per member in each array, indexed by Member. found tells which of the value arrays
  // holds something, if any; for kinds such as null or boolean only the kind is kept.
  std::array<Found, static_cast<std::size_t>(Member::count)> found{};
  std::array<std::string, static_cast<std::size_t>(Member::count)> strings;
  std::array<std::int64_t, static_cast<std::size_t>(Member::count)> signed_numbers{};
  std::array<std::uint64_t, static_cast<std::size_t>(Member::count)> unsigned_numbers{};
  Found root = Found::absent;

  [[nodiscard]] Found of(Member member) const { return found[static_cast<std::size_t>(member)]; }
};

// The reader's events: the rules every text is held to, and each value of a known member kept
// for the decoding.
class EntryEvents {
 public:
  using number_integer_t = std::int64_t;
  using number_unsigned_t = std::uint64_t;
  using number_float_t = double;
  using string_t = std::string;
  using binary_t = nlohmann::json::binary_t;

  explicit EntryEvents(MetValues& met) : met_(met) {}

  // The result of an event tells the parser whether to go on; false ends the reading.
  bool null() {
    (void)value(Found::null);
    return true;
  }
  bool boolean(bool /*value*/) {
    (void)value(Found::boolean);
    return true;
  }
  bool number_integer(std::int64_t number) {
    // none means the value of an unknown member or an array element, which has no slot.
    if (const auto at = value(Found::signed_number); at != Member::none) {
      met_.signed_numbers[static_cast<std::size_t>(at)] = number;
    }
    return true;
  }
  bool number_unsigned(std::uint64_t number) {
    if (const auto at = value(Found::unsigned_number); at != Member::none) {
      met_.unsigned_numbers[static_cast<std::size_t>(at)] = number;
    }
    return true;
  }
  bool number_float(double /*number*/, const std::string& /*text*/) {
    (void)value(Found::float_number);
    return true;
  }
  bool string(std::string& text) {
    // The rule is applied before the text is moved into its slot, and a broken rule ends the
    // reading.
    if (!rules_.string(text)) return false;
    if (const auto at = value(Found::string); at != Member::none) {
      met_.strings[static_cast<std::size_t>(at)] = std::move(text);
    }
    return true;
  }
  // Never met in JSON text.
  bool binary(binary_t& /*bytes*/) { return true; }

  bool start_object(std::size_t /*size*/) {
    // Called before the frame is pushed, because value() judges by the frames that enclose this
    // object. For the outermost object there are none yet, which is how the record is recognised.
    const auto at = value(Found::object);
    if (!rules_.open_object()) return false;
    // Stays other for an object inside an array, under an unknown member or in place of a plain
    // member, so its keys are not taken for the entry's.
    Role role = Role::other;
    if (frames_.empty() && met_.root == Found::object && at == Member::none) {
      role = Role::record;
    } else if (at == Member::project) {
      role = Role::project;
    }
    frames_.push_back(role);
    return true;
  }
  bool key(std::string& name) {
    if (!rules_.key(name)) return false;
    switch (frames_.back()) {
      case Role::record:
        // Remembered for the value that comes right after the key, where value() picks it up.
        next_ = member_named(kRecordMembers, name);
        break;
      case Role::project:
        next_ = member_named(kProjectMembers, name);
        break;
      default:
        // An "id" inside some unrelated object must not overwrite the entry's own.
        next_ = Member::none;
        break;
    }
    return true;
  }
  bool end_object() {
    rules_.close_object();
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) {
    (void)value(Found::array);
    if (!rules_.open_array()) return false;
    // Arrays get a frame as well, so that their elements are not mistaken for the root value.
    frames_.push_back(Role::other);
    return true;
  }
  bool end_array() {
    rules_.close_array();
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& error) {
    // The parser calls this for its own errors, not when an event returned false. An empty error_
    // after a failed reading therefore means that a rule was broken.
    error_ = json::Strictness::reader_error(error);
    return false;
  }

  // The first rule the text broke, or the reader's own error.
  [[nodiscard]] std::string error() const { return error_.empty() ? rules_.error() : error_; }

 private:
  // What an open object or array is to the entry.
  enum class Role : std::uint8_t { record, project, other };

  // Notes a value met: the member it is the value of, if any, else none.
  Member value(Found found) {
    // With no frame open the value is the whole document; its kind is kept for the check in
    // read_entry_text.
    if (frames_.empty()) {
      met_.root = found;
      return Member::none;
    }
    const auto at = next_;
    // A key stands for one value only. For "name": ["a"] the array uses it up, and the element "a"
    // gets none.
    next_ = Member::none;
    if (at != Member::none) met_.found[static_cast<std::size_t>(at)] = found;
    return at;
  }

  MetValues& met_;
  json::Strictness rules_;
  std::vector<Role> frames_;
  Member next_ = Member::none;
  std::string error_;
};

// Decodes the values met into `entry` in the record's member order; the first error wins, in the
// texts json::Fields gives.
class Decoding {
 public:
  explicit Decoding(MetValues& met) : met_(met) {}

  void required(Member member, std::string_view name, std::string& out) {
    // Once an error is set the later calls do nothing, which keeps the first error and lets the
    // caller list its members without checking after each.
    if (error_) return;
    const auto found = met_.of(member);
    if (found == Found::absent) {
      error_ = "missing field `" + std::string(name) + "`";
    } else if (found != Found::string) {
      error_ = "field `" + std::string(name) + "`: " + mismatch("a string", found);
    } else {
      // Moves the text out of its slot, so a member can be decoded only once.
      out = std::move(met_.strings[static_cast<std::size_t>(member)]);
    }
  }

  void optional(Member member, std::string_view name, std::optional<std::string>& out) {
    if (error_) return;
    const auto found = met_.of(member);
    // Absent and null mean the same for an optional member: out is left as it was.
    if (found == Found::absent || found == Found::null) return;
    if (found != Found::string) {
      error_ = "field `" + std::string(name) + "`: " + mismatch("a string", found);
      return;
    }
    out = std::move(met_.strings[static_cast<std::size_t>(member)]);
  }

  void required(Member member, std::string_view name, std::uint64_t& out) {
    if (error_) return;
    // Only absence is handled here; null goes on to number(), which reports it as a wrong type.
    if (met_.of(member) == Found::absent) {
      error_ = "missing field `" + std::string(name) + "`";
      return;
    }
    number(member, name, out);
  }

  void optional(Member member, std::string_view name, std::optional<std::uint64_t>& out) {
    if (error_) return;
    const auto found = met_.of(member);
    if (found == Found::absent || found == Found::null) return;
    // Decoded into a local first, so out gets no value when the number is refused.
    std::uint64_t value = 0;
    number(member, name, value);
    if (!error_) out = value;
  }

  void fail(std::string text) {
    // Takes an error found outside this object, such as the project's, unless one is already held.
    if (!error_) error_ = std::move(text);
  }

  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

 private:
  void number(Member member, std::string_view name, std::uint64_t& out) {
    const auto index = static_cast<std::size_t>(member);
    const auto found = met_.of(member);
    if (found == Found::unsigned_number) {
      out = met_.unsigned_numbers[index];
    } else if (found == Found::signed_number && met_.signed_numbers[index] >= 0) {
      out = static_cast<std::uint64_t>(met_.signed_numbers[index]);
    } else {
      error_ =
          "field `" + std::string(name) + "`: " + mismatch("an unsigned 64-bit integer", found);
    }
  }

  MetValues& met_;
  std::optional<std::string> error_;
};

// Uses a Decoding of its own, so its errors name only the inner field. The caller puts the outer
// one in front, as in "field `project`: missing field `path`".
std::expected<std::optional<ProjectInfo>, std::string> decode_project(MetValues& met) {
  const auto found = met.of(Member::project);
  // No project is a valid result here, distinct from the error returned for any other kind that is
  // not an object.
  if (found == Found::absent || found == Found::null) return std::nullopt;
  if (found != Found::object) return std::unexpected(mismatch("an object", found));
  ProjectInfo project;
  Decoding fields(met);
  fields.required(Member::projectPath, "path", project.path);
  fields.required(Member::projectName, "name", project.name);
  fields.required(Member::projectKind, "kind", project.kind);
  fields.optional(Member::projectLastActivityAt, "lastActivityAt", project.lastActivityAt);
  fields.optional(Member::projectRebuild, "rebuild", project.rebuild);
  if (fields.error()) return std::unexpected(*fields.error());
  return project;
}

}  // namespace

std::expected<QuarantineEntry, std::string> read_entry_text(std::string_view text) {
  if (auto checked = json::Strictness::check_text(text); !checked) {
    return std::unexpected(checked.error());
  }
  MetValues met;
  EntryEvents events(met);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &events)) {
    return std::unexpected(events.error());
  }
  // Text such as [] or 5 is valid JSON and gets this far, but it has no members to decode.
  if (met.root != Found::object) return std::unexpected(mismatch("an object", met.root));
  QuarantineEntry entry;
  Decoding fields(met);
  // The order of these calls decides which error is reported: a text without id and name is told
  // about id. Moving a line changes the message.
  fields.required(Member::id, "id", entry.id);
  fields.required(Member::name, "name", entry.name);
  fields.required(Member::originalPath, "originalPath", entry.originalPath);
  fields.required(Member::category, "category", entry.category);
  fields.required(Member::sizeBytes, "sizeBytes", entry.sizeBytes);
  fields.required(Member::itemCount, "itemCount", entry.itemCount);
  fields.required(Member::quarantinedAt, "quarantinedAt", entry.quarantinedAt);
  fields.optional(Member::allocatedBytes, "allocatedBytes", entry.allocatedBytes);
  // The project comes last and is decoded only when the record's own members are in order, so
  // their errors go first.
  if (!fields.error()) {
    auto project = decode_project(met);
    if (project) {
      entry.project = std::move(*project);
    } else {
      fields.fail("field `project`: " + project.error());
    }
  }
  if (fields.error()) return std::unexpected(*fields.error());
  return entry;
}

}  // namespace corvell
