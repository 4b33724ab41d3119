/*
 * Pins the ids made from path text to fixed values, so that a change in hashing or case folding
 * shows up as a failure. The first test checks the keyed hash by itself; the second checks the
 * finished id, its form and its treatment of letter case.
 */
#include "system/path_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/path_text.h"
#include "system/siphash.h"

namespace corvell {
namespace {

// Published SipHash-1-3 vectors: key 00 01 .. 0f, message 00 01 .. (length - 1).
TEST(SipHash13, MatchesTheReferenceVectors) {
  const std::vector<std::pair<std::size_t, std::uint64_t>> vectors{
      {0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
      {8, 0x369095118d299a8eULL},  {15, 0xd320d86d2a519956ULL}, {16, 0xcc4fdd1a7d908b66ULL},
      {63, 0x9d199062b7bbb3a8ULL},
  };
  std::string message;
  for (int i = 0; i < 64; ++i) message.push_back(static_cast<char>(i));
  for (const auto& [length, expected] : vectors) {
    // The key bytes 00 to 0f go in as two little-endian words, so byte 00 is the lowest byte of
    // the first.
    EXPECT_EQ(siphash13(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, message.substr(0, length)),
              expected)
        << length;
  }
}

TEST(PathId, IsStableLowerCaseHexOfTheTextAsThePlatformComparesNames) {
  EXPECT_EQ(path_id("c:\\dev"), "dff88bc5838d7ac0");
  // A trailing separator gives another id, so the same folder must be spelled one way throughout.
  EXPECT_EQ(path_id("c:\\dev\\"), "d8e69b2735f42db6");
  EXPECT_EQ(path_id("/home/u/.cache/pip"), "221af4744ae40a17");
  // Names that differ only in case are one entry on Windows and two on Linux.
  const bool one_entry = !platform::names_differ_by_case();
  const std::vector<std::pair<const char*, const char*>> case_pairs{
      {"C:\\dev", "c:\\DEV"},
      {"/HOME/Ä", "/home/ä"},
      {"/w/Proj/node_modules", "/w/proj/node_modules"}};
  for (const auto& [upper, lower] : case_pairs) {
    EXPECT_EQ(path_id(upper) == path_id(lower), one_entry) << upper;
  }
  if (one_entry) {
    EXPECT_EQ(path_id("C:\\Dev"), "dff88bc5838d7ac0");
  }
  for (const auto* text : {"", "a", "/home/u/项目"}) {
    const auto id = path_id(text);
    // The length is fixed, so a value with leading zeros has to keep them.
    EXPECT_EQ(id.size(), 16U);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

}  // namespace
}  // namespace corvell
