/*
 * Checks that trash_deletion_time takes the date from the [Trash Info] group, with either line
 * ending and with the key before or after Path, and gives nothing when the date is absent,
 * malformed or impossible.
 */
#include "system/trash_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvell {
namespace {

TEST(TrashItems, DeletionDateOfAnInfoFile) {
  struct Case {
    std::string info;
    std::optional<std::string> deleted;  // as RFC 3339 text
  };
  // 2024 is a leap year, so February 29 is accepted, while February 30 and hour 24 are refused.
  const Case cases[] = {
      {"[Trash Info]\nPath=/home/me/a\nDeletionDate=2024-02-29T23:59:58\n",
       "2024-02-29T23:59:58+00:00"},
      {"[Trash Info]\r\nDeletionDate=2023-01-05T07:08:09\r\nPath=x\r\n",
       "2023-01-05T07:08:09+00:00"},
      {"[Other]\nDeletionDate=2023-01-05T07:08:09\n", std::nullopt},  // not in its group
      {"[Trash Info]\nPath=/home/me/a\n", std::nullopt},
      {"[Trash Info]\nDeletionDate=2023-02-30T00:00:00\n", std::nullopt},  // no such day
      {"[Trash Info]\nDeletionDate=2023-01-05 07:08:09\n", std::nullopt},
      {"[Trash Info]\nDeletionDate=2023-01-05T07:08\n", std::nullopt},
      {"[Trash Info]\nDeletionDate=2023-01-05T24:00:00\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& test : cases) {
    const auto deleted = trash_deletion_time(test.info);
    // The digits come back unshifted with +00:00: the info file names no zone and its time is read
    // as UTC.
    EXPECT_EQ(deleted ? std::optional(rfc3339_utc(*deleted)) : std::nullopt, test.deleted)
        << test.info;
  }
}

}  // namespace
}  // namespace corvell
