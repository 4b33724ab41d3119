// Lower-casing, UTF-8 repair, trimming, time texts, UUIDs and saturating sums.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <regex>
#include <set>
#include <string_view>

#include "common/saturating.h"
#include "common/time_text.h"
#include "common/unicode.h"
#include "common/uuid.h"
#include "platform/file_system.h"

namespace corvell {
namespace {

// One table for every platform: the Windows build must lower-case exactly as the Linux one.
TEST(Unicode, LowerCasingUsesTheFullMapping) {
  const struct {
    std::string_view text;
    std::string_view lower;
  } cases[] = {
      {"C:\\Users\\ADMIN\\AppData", "c:\\users\\admin\\appdata"},
      {"ÄÖÜ ÉCOLE Ÿ", "äöü école ÿ"},
      {"İ", "i\xCC\x87"},              // dotted capital I becomes i + combining dot
      {"I", "i"},                      // no Turkish tailoring
      {"ǅ Ǆ", "ǆ ǆ"},                  // title-case and upper-case digraphs
      {"ẞ", "ß"},                      // capital sharp s
      {"ΟΔΟΣ", "οδος"},                // final sigma at the end of a word
      {"ΟΔΟΣ Β", "οδος β"},            // ... before a space
      {"ΟΔΟΣ.TXT", "οδοσ.txt"},        // but not when a letter follows past a case-ignorable dot
      {"ΣΟΦΙΑ", "σοφια"},              // not final at the start
      {"Σ", "σ"},                      // nor alone
      {"ΑΣ\xCC\x81Β", "ασ\xCC\x81β"},  // nor when a letter follows past a combining mark
      {"ΑʹΣ", "αʹς"},                  // a case-ignorable modifier before it is skipped
      {"Ｃ：＼ＴＥＭＰ", "ｃ：＼ｔｅｍｐ"},      // full-width letters
      {"文档 下载", "文档 下载"},                // no case in CJK
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // outside the BMP: Deseret
      {"A\xC3", "a\xEF\xBF\xBD"},                // invalid bytes are replaced first
      {"A\xED\xA0\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(to_lower(text), lower) << text;
}

TEST(Unicode, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(sanitize_utf8("ok"), "ok");
  EXPECT_EQ(sanitize_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated sequence is one replacement; each byte of an impossible one is its own.
  EXPECT_EQ(sanitize_utf8("\xE6\x96x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(sanitize_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_TRUE(is_valid_utf8("岚舟"));
}

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_whitespace("  \t gpt-4.1 \n"), "gpt-4.1");
  EXPECT_EQ(trim_whitespace("\xE3\x80\x80key\xC2\xA0"), "key");  // ideographic and no-break space
  EXPECT_EQ(trim_whitespace(" \t "), "");
  EXPECT_EQ(trim_whitespace("a b"), "a b");
}

TEST(TimeText, FractionOnlyWhenNeededAtTheShortestExactPrecision) {
  using namespace std::chrono;
  const platform::FileTime base = sys_days{2024y / May / 6} + 7h + 8min + 9s;
  struct Case {
    nanoseconds sub;
    const char* text;
  };
  const Case cases[] = {
      {0ns, "2024-05-06T07:08:09+00:00"},
      {123ms, "2024-05-06T07:08:09.123+00:00"},
      {500ms, "2024-05-06T07:08:09.500+00:00"},
      {123456us, "2024-05-06T07:08:09.123456+00:00"},
      {123456700ns, "2024-05-06T07:08:09.123456700+00:00"},
      {1ns, "2024-05-06T07:08:09.000000001+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(base + c.sub), c.text);
  EXPECT_EQ(rfc3339_utc(platform::FileTime{}), "1970-01-01T00:00:00+00:00");
}

TEST(TimeText, TextsOrderLikeTimes) {
  using namespace std::chrono;
  const platform::FileTime base = sys_days{2025y / January / 31} + 8h + 15min + 42s;
  const nanoseconds offsets[] = {0ns, 1ns, 100ms, 100001us, 500ms, 999999999ns, 1s};
  for (std::size_t i = 1; i < std::size(offsets); ++i) {
    EXPECT_LT(rfc3339_utc(base + offsets[i - 1]), rfc3339_utc(base + offsets[i]));
  }
}

TEST(Uuid, NewIdsAreVersionFourLowerCaseAndDistinct) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::array<std::byte, 16> random{};
    ASSERT_TRUE(platform::random_bytes(random));
    const auto id = uuid_v4_text(random);
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64U);
  // The version and variant bits are set whatever the bytes hold.
  std::array<std::byte, 16> ones{};
  ones.fill(std::byte{0xff});
  EXPECT_EQ(uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_v4_text({}), "00000000-0000-4000-8000-000000000000");
}

TEST(Uuid, AcceptsTheFourWrittenFormsOnly) {
  const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  for (const char* text :
       {"67e5504410b1426f9247bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
        "{67e55044-10b1-426f-9247-BB680E5FE0C8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    EXPECT_EQ(normalize_uuid(text), canonical) << text;
  }
  for (const char* text :
       {"abc", "", "67e55044-10b1-426f-9247-bb680e5fe0c", "../../etc/passwd",
        "67e55044-10b1-426f-9247-bb680e5fe0cg", "67e55044_10b1_426f_9247_bb680e5fe0c8",
        "{67e5504410b1426f9247bb680e5fe0c8}", "(67e55044-10b1-426f-9247-bb680e5fe0c8)",
        "urn:uid:-67e55044-10b1-426f-9247-bb680e5fe0c8", " 67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    EXPECT_EQ(normalize_uuid(text), std::nullopt) << text;
  }
}

TEST(Saturating, SumsStopAtTheLargestValue) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(saturating_add(1, 2), 3U);
  EXPECT_EQ(saturating_add(kMax - 1, 1), kMax);
  EXPECT_EQ(saturating_add(kMax, kMax), kMax);
}

}  // namespace
}  // namespace corvell
