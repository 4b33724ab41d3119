/*
 * Holds the direct text reader for quarantine entries to the behaviour of the two-step way, which
 * parses into a JSON value and then decodes it. The first test collects many sound and broken
 * texts, mostly variations of one full record, and demands the same entry or the same error text
 * from both ways. The second compares the reader with results written out here, which would also
 * expose a mistake that both ways share. A change to the parser's or the decoder's messages must
 * therefore be matched in the reader.
 */
#include "quarantine/entry_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"

namespace corvell {
namespace {

// A record with every member, and one member replaced or added by each case.
constexpr char kMembers[] =
    R"("id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "node_modules", )"
    R"("originalPath": "/home/u/p/node_modules", "category": "dependencies", )"
    R"("sizeBytes": 3, "itemCount": 2, "quarantinedAt": "2024-05-06T07:08:09Z", )"
    R"("allocatedBytes": 4096, )"
    R"("project": {"path": "/home/u/p", "name": "p", "kind": "node", )"
    R"("lastActivityAt": "2024-05-01T00:00:00Z", "rebuild": "npm ci"})";

// The braces are added last, so that a case can append further members to kMembers first.
std::string record(const std::string& members) {
  return "{" + members + "}";
}

// `members` with the text of `member` (up to the next comma or the object's end) replaced.
std::string with_member(const std::string& member, const std::string& text) {
  // The search takes the leftmost match, which matters for "name": the record's own comes before
  // the one inside the project.
  std::string members = kMembers;
  const auto at = members.find("\"" + member + "\":");
  // The project's value holds commas of its own, so the usual search would stop inside it; as the
  // last member it simply runs to the end of the text.
  const auto end = member == "project" ? members.size() : members.find(", \"", at);
  members.replace(at, end - at, text);
  // Removing a member must take one separator with it, or the text would fail as JSON before the
  // missing member is noticed. With "id" removed the text begins with ", " and those two
  // characters go.
  if (text.empty() && at < members.size() && members.compare(at, 2, ", ") == 0) {
    members.erase(at, 2);
  } else if (text.empty() && at >= 2) {
    // The last member has no separator behind it, so the one in front goes; this is the case for
    // "project".
    members.erase(at - 2, 2);
  }
  return record(members);
}

// nested(2) gives "[[]]". Inside a record the outer braces count as a level too, so nested(255)
// reaches 256 levels and nested(256) reaches 257, one more than the limit named in the error
// message.
std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The reader answers every text exactly as a parse into a JSON value and the entry's decoder do:
// the same entry, or the same error text.
TEST(EntryReaderTest, AnswersEveryTextAsTheValueParseAndTheDecoderDo) {
  // These cover white space and extra text around the record, a byte order mark, raw and escaped
  // NULs, repeated names, invalid UTF-8, a number too large for a double, and the nesting limit.
  // Some unknown members contain names such as "id" and "sizeBytes" at a deeper level, which must
  // not be taken for the record's own.
  std::vector<std::string> texts = {
      record(kMembers),
      "  \n" + record(kMembers) + "\n\t ",
      record(kMembers) + " x",
      record(kMembers) + "{}",
      "\xEF\xBB\xBF" + record(kMembers),
      record(kMembers).insert(20, 1, '\0'),
      record(std::string(kMembers) + R"(, "id": "again")"),
      record(std::string(kMembers) + R"(, "extra": {"a": 1, "b": {"a": 2}, "a": 3})"),
      record(std::string(kMembers) + R"(, "extra": {"x\u0000": 1})"),
      record(std::string(kMembers) + R"(, "extra": ["a\u0000b"])"),
      record(std::string(kMembers) + R"(, "extra": ")" + "\xC3\x28" + "\"}"),
      record(std::string(kMembers) + R"(, "extra": ")" + "\xED\xA0\x80" + "\"}"),
      record(std::string(kMembers) + R"(, "extra": 1e999)"),
      record(std::string(kMembers) + R"(, "extra": )" + nested(255)),
      record(std::string(kMembers) + R"(, "extra": )" + nested(256)),
      record(std::string(kMembers) +
             R"(, "volume": "/", "other": {"id": 5, "project": 7, "sizeBytes": "x"})"),
      record(std::string(kMembers) + R"(, "list": [{"id": 1}, [null, true, -1.5]])"),
      with_member("name", R"("name": "nm\u0000")"),
      with_member("name", R"("name": "x", "name": "y")"),
      with_member("project",
                  R"("project": {"path": "/p", "name": "p", "kind": "node", "kind": "go"})"),
      "",
      " ",
      "[]",
      "null",
      "\"text\"",
      "5",
      "-5",
      "1.5",
      "{",
      "{\"id\":",
      "{}",
      R"({"id": "x"} trailing)",
      "[" + nested(300) + "]",
  };
  // Each member absent, null, and of each wrong type.
  for (const char* member : {"id", "name", "originalPath", "category", "sizeBytes", "itemCount",
                             "quarantinedAt", "allocatedBytes", "project"}) {
    const std::string quoted = std::string("\"") + member + "\": ";
    texts.push_back(with_member(member, ""));
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, and the next number is
    // one too many. With the absent case, each of the nine members gets 13 texts, 117 in all.
    for (const char* value :
         {"null", "true", "\"7\"", "7", "-7", "-0", "7.5", "18446744073709551615",
          "18446744073709551616", "[]", "{}", "[1, {\"id\": 2}]"}) {
      texts.push_back(with_member(member, quoted + value));
    }
  }
  // The project's members the same way.
  for (const char* member : {"path", "name", "kind", "lastActivityAt", "rebuild"}) {
    for (const char* value : {"", "null", "false", "3", "-3", "0.5", "[]", "{}"}) {
      std::string project = R"({"path": "/p", "name": "p", "kind": "node", )"
                            R"("lastActivityAt": "2024-01-01T00:00:00Z", "rebuild": "npm ci"})";
      const auto at = project.find(std::string("\"") + member + "\":");
      // "rebuild" comes last and ends at the brace, the others at a comma; none of the values here
      // contains either character.
      const auto end = project.find_first_of(",}", at);
      // The empty value stands for an absent member. An unknown member takes its place, so that
      // the commas around it stay valid.
      project.replace(at, end - at,
                      *value == '\0' ? std::string(R"("unknown": 0)")
                                     : std::string("\"") + member + "\": " + value);
      texts.push_back(with_member("project", "\"project\": " + project));
    }
  }
  // Two errors in one record: the first in the record's member order wins.
  texts.push_back(
      record(R"("quarantinedAt": 1, "sizeBytes": "x", "itemCount": 1, "category": "c", )"
             R"("originalPath": "/o", "name": "n", "id": "i", "project": 1)"));
  // An object with many members, the last one given twice.
  std::string many = kMembers;
  // With the nine usual members this makes 49 different names, so the repeated m39 has to be found
  // among many earlier ones.
  for (int k = 0; k < 40; ++k) many += ", \"m" + std::to_string(k) + "\": " + std::to_string(k);
  texts.push_back(record(many));
  texts.push_back(record(many + R"(, "m39": 0)"));

  for (const auto& text : texts) {
    auto read = read_entry_text(text);
    auto parsed = json::parse_strict(text);
    // A parse error is passed on unchanged, as the decoder has nothing to work on then; otherwise
    // the decoder supplies the entry or its own error.
    auto expected =
        parsed ? json::decode<QuarantineEntry>(*parsed)
               : std::expected<QuarantineEntry, std::string>(std::unexpect, parsed.error());
    // The comparison covers both outcomes: two entries must agree in their content, two failures
    // in their text, and a success never equals a failure.
    EXPECT_EQ(read, expected) << text;
  }
}

TEST(EntryReaderTest, ReadsEveryMemberAndNamesTheFaults) {
  // The expected entry is filled by position, so the order of its values matters: swapping two of
  // the strings would still compile.
  const auto entry = read_entry_text(record(kMembers));
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(
      *entry,
      (QuarantineEntry{"0f8fad5b-d9cb-469f-a165-70867728950e", "node_modules",
                       "/home/u/p/node_modules", "dependencies", 3, 2, "2024-05-06T07:08:09Z", 4096,
                       ProjectInfo{"/home/u/p", "p", "node", "2024-05-01T00:00:00Z", "npm ci"}}));
  // A fault inside a member is reported with the path to it: a project without its path reads
  // "field `project`: missing field `path`".
  const struct {
    std::string text;
    std::string error;
  } faults[] = {
      {record(std::string(kMembers) + R"(, "id": "again")"), "duplicate field `id`"},
      {with_member("name", R"("name": "a\u0000b")"), "a string holding a NUL character"},
      {with_member("sizeBytes", R"("sizeBytes": -1)"),
       "field `sizeBytes`: invalid type: expected an unsigned 64-bit integer, found negative "
       "integer"},
      {with_member("category", ""), "missing field `category`"},
      {with_member("project", R"("project": {"name": "p", "kind": "go"})"),
       "field `project`: missing field `path`"},
      {record(std::string(kMembers) + R"(, "extra": )" + nested(256)),
       "arrays and objects nested deeper than 256 levels"},
      {"[1]", "invalid type: expected an object, found array"},
  };
  for (const auto& fault : faults) {
    // Equality with std::unexpected holds only if the reading failed with exactly this text.
    EXPECT_EQ(read_entry_text(fault.text), std::unexpected(fault.error)) << fault.text;
  }
  // Neither the project nor the allocated size is needed; null is their absence.
  const auto bare = read_entry_text(with_member("project", R"("project": null)"));
  ASSERT_TRUE(bare) << bare.error();
  // A null project leaves the field empty and does not produce a ProjectInfo with blank strings.
  EXPECT_FALSE(bare->project);
}

}  // namespace
}  // namespace corvell
