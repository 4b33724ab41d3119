/*
 * Fixes the behaviour of the JSON helpers, from text to value to typed fields and back to text.
 * The parse tests look at parse_strict alone, whose rules are stricter than plain JSON: repeated
 * names, NUL characters and deep nesting are refused. The field tests go through decode_sample,
 * which parses and then decodes, so an error from either stage arrives as one string. The exact
 * wording of many errors is compared, so a changed message has to be changed here too.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvell {
namespace {

struct Sample {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::int64_t> age;
  std::vector<std::string> paths;
};

// The field calls return nothing that is checked here; a problem in any of them comes out of
// finish(), so the sample counts as filled only after that has succeeded.
std::expected<Sample, std::string> decode_sample(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(value.error());
  Sample sample;
  json::Fields fields(*value);
  fields.required("name", sample.name);
  fields.required("size", sample.size);
  fields.optional("age", sample.age);
  fields.required("paths", sample.paths);
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return sample;
}

TEST(JsonParse, AcceptsOneValueWithJsonWhiteSpaceAround) {
  auto value = json::parse_strict(" \t\r\n{\"a\": [1, {\"b\": 2}]} \n\t\r ");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ((*value)["a"][1]["b"], 2);
}

TEST(JsonParse, RejectsMalformedInputWithPosition) {
  struct Case {
    std::string text;
    std::string contains;
  };
  const Case cases[] = {
      {"{\"a\": 1} x", "line 1 column 10"},
      {"{\"a\": 1}\n}", "line 2 column 1"},
      {"\xEF\xBB\xBF{\"a\": 1}", "byte-order mark at line 1 column 1"},
      {"{\"a\": 1, \"a\": 2}", "duplicate field `a`"},
      {"{\"outer\": {\"k\": 1, \"k\": 1}}", "duplicate field `k`"},
      {"[{\"k\": 1}, {\"k\": 1, \"k\": 2}]", "duplicate field `k`"},
      {"", "line 1 column 1"},
      {"{\"a\": \"\xFF\"}", "UTF-8"},
      // The reader would stop at a NUL byte and take what came before it.
      {std::string("{\"a\": 1}\0garbage", 16), "NUL byte at line 1 column 9"},
      {std::string("{\"a\":\n \"b\0\"}", 12), "NUL byte at line 2 column 4"},
      // Written as an escape, it would cut a path or name short where the system receives it.
      {R"({"name": "n\u0000x"})", "a string holding a NUL character"},
      {R"({"paths": ["/boot\u0000x/y"]})", "a string holding a NUL character"},
      {R"({"a\u0000": 1})", "a string holding a NUL character"},
  };
  for (const auto& c : cases) {
    auto value = json::parse_strict(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_NE(value.error().find(c.contains), std::string::npos)
        << c.text << " -> " << value.error();
  }
}

TEST(JsonParse, SameNameInSiblingObjectsIsNotADuplicate) {
  // Names are compared within one object only, so the last element may hold k both inside o and
  // beside it.
  EXPECT_TRUE(json::parse_strict("[{\"k\": 1}, {\"k\": 2}, {\"o\": {\"k\": 3}, \"k\": 4}]"));
}

// Two levels give [[1]]; a container passed as inner adds its own levels to the count.
std::string nested_arrays(std::size_t levels, std::string_view inner = "1") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// Two levels give {"a":{"a":1}}, without spaces, so the text can be compared directly with
// render_compact output.
std::string nested_objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  return text + "1" + std::string(levels, '}');
}

TEST(JsonParse, NestingUpToTheLimitIsReadCopiedAndRendered) {
  // The third text spends half the limit on arrays and half on objects, showing that both count
  // towards the same depth.
  for (const auto& text :
       {nested_arrays(json::kMaxDepth), nested_objects(json::kMaxDepth),
        nested_arrays(json::kMaxDepth / 2, nested_objects(json::kMaxDepth / 2))}) {
    auto value = json::parse_strict(text);
    ASSERT_TRUE(value) << value.error();
    const Json copy = *value;
    EXPECT_EQ(json::render_compact(copy), text);
  }
}

TEST(JsonParse, DeeperNestingIsRefusedWithoutExhaustingTheStack) {
  // An empty object inside the deepest allowed array is already one level too many, though it
  // holds nothing.
  const std::string texts[] = {
      nested_arrays(json::kMaxDepth + 1),
      nested_objects(json::kMaxDepth + 1),
      nested_arrays(json::kMaxDepth, "{}"),
      nested_arrays(100'000),
      nested_objects(100'000),
      std::string(100'000, '['),  // never closed: refused for its depth before its end
      "{\"id\":" + nested_arrays(100'000) + ",\"command\":\"list_quarantine\"}",
  };
  for (const auto& text : texts) {
    auto value = json::parse_strict(text);
    ASSERT_FALSE(value) << text.substr(0, 40);
    EXPECT_EQ(value.error(), "arrays and objects nested deeper than 256 levels");
  }
}

TEST(JsonFields, DecodesByNameIgnoringUnknownMembersAndOrder) {
  // The size is the largest unsigned 64-bit value and must come through without rounding. The
  // absent age stays empty, just as an explicit null does.
  auto sample = decode_sample(
      R"({"paths": ["a", "b"], "extra": {"x": 1}, "size": 18446744073709551615, "name": "n"})");
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->name, "n");
  EXPECT_EQ(sample->size, 18446744073709551615ULL);
  EXPECT_EQ(sample->age, std::nullopt);
  EXPECT_EQ(sample->paths, (std::vector<std::string>{"a", "b"}));
}

TEST(JsonFields, OptionalMemberMayBeNullOrPresent) {
  auto with_null = decode_sample(R"({"name": "n", "size": 1, "age": null, "paths": []})");
  ASSERT_TRUE(with_null);
  EXPECT_EQ(with_null->age, std::nullopt);
  auto with_value = decode_sample(R"({"name": "n", "size": 1, "age": -3, "paths": []})");
  ASSERT_TRUE(with_value);
  EXPECT_EQ(with_value->age, -3);
}

TEST(JsonFields, ReportsTheFirstProblem) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The number 18446744073709551616 is one past the unsigned 64-bit range, so the parser holds it
  // as floating point, which is why the error names that type. Array items count from 0, so the
  // second path is item 1.
  const Case cases[] = {
      {R"({"size": 1, "paths": []})", "missing field `name`"},
      {R"({"name": 5, "size": 1, "paths": []})",
       "field `name`: invalid type: expected a string, found number"},
      {R"({"name": "n", "size": -1, "paths": []})",
       "field `size`: invalid type: expected an unsigned 64-bit integer, found negative integer"},
      {R"({"name": "n", "size": 1.5, "paths": []})",
       "field `size`: invalid type: expected an unsigned 64-bit integer, found floating-point "
       "number"},
      {R"({"name": "n", "size": 18446744073709551616, "paths": []})",
       "field `size`: invalid type: expected an unsigned 64-bit integer, found floating-point "
       "number"},
      {R"({"name": "n", "size": 1, "paths": ["a", 2]})",
       "field `paths`: item 1: invalid type: expected a string, found number"},
      {R"({"name": "n", "size": 1, "age": "old", "paths": []})",
       "field `age`: invalid type: expected a signed 64-bit integer, found string"},
      {R"(["not", "an", "object"])", "invalid type: expected an object, found array"},
  };
  for (const auto& c : cases) {
    auto sample = decode_sample(c.text);
    ASSERT_FALSE(sample) << c.text;
    EXPECT_EQ(sample.error(), c.error) << c.text;
  }
}

// 4294967295 is the largest value that fits; one more, or a negative number, must be refused
// rather than wrapped.
TEST(JsonFields, UnsignedThirtyTwoBitRange) {
  EXPECT_EQ(json::decode<std::uint32_t>(Json(4294967295ULL)), 4294967295U);
  EXPECT_FALSE(json::decode<std::uint32_t>(Json(4294967296ULL)));
  EXPECT_FALSE(json::decode<std::uint32_t>(Json(-1)));
}

TEST(JsonRender, PrettyFormKeepsMemberOrderAndUtf8) {
  Json value = Json::object();
  value["z"] = "C:\\路径\n\"q\"\x01";
  value["a"] = Json::array();
  value["n"] = 7;
  // The pretty form indents by two spaces, yet an empty array stays on one line as [].
  EXPECT_EQ(json::render_pretty(value),
            "{\n  \"z\": \"C:\\\\路径\\n\\\"q\\\"\\u0001\",\n  \"a\": [],\n  \"n\": 7\n}");
  EXPECT_EQ(json::render_compact(value),
            "{\"z\":\"C:\\\\路径\\n\\\"q\\\"\\u0001\",\"a\":[],\"n\":7}");
}

}  // namespace
}  // namespace corvell
