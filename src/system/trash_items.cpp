/*
 * Finds out when an item of the desktop trash was deleted. The item's name leads to its info file,
 * whose text is read up to a fixed size and searched line by line for the date. Failing to read
 * the file and finding no valid date both end as no time.
 */
#include "system/trash_items.h"

#include <charconv>
#include <chrono>

#include "platform/file_system.h"

namespace corvell {
namespace {

// The longest info file read: a path of a few thousand bytes and a date.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

// The number must fill all its digits: for "1x" the parse stops after the 1, short of the end, and
// the result is false.
bool read_number(std::string_view text, std::size_t at, std::size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + digits, value);
  return error == std::errc() && end == first + digits;
}

}  // namespace

std::optional<UtcTime> trash_deletion_time(std::string_view info_text) {
  constexpr std::string_view kKey = "DeletionDate=";
  bool in_group = false;
  while (!info_text.empty()) {
    const auto end = info_text.find('\n');
    std::string_view line = info_text.substr(0, end);
    // The last line may lack a newline; the rest then becomes empty, which ends the loop.
    info_text = end == std::string_view::npos ? std::string_view() : info_text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Any other group header switches this off again, so a date in a later group is not taken.
      in_group = line == "[Trash Info]";
      continue;
    }
    if (!in_group || !line.starts_with(kKey)) continue;
    const std::string_view date = line.substr(kKey.size());
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length is checked first because the tests after it index up to position 16. Text after
    // the 19th character is ignored. The first date line in the group decides: if it is malformed,
    // later lines are not tried.
    if (date.size() < 19 || date[4] != '-' || date[7] != '-' || date[10] != 'T' ||
        date[13] != ':' || date[16] != ':' || !read_number(date, 0, 4, year) ||
        !read_number(date, 5, 2, month) || !read_number(date, 8, 2, day) ||
        !read_number(date, 11, 2, hour) || !read_number(date, 14, 2, minute) ||
        !read_number(date, 17, 2, second)) {
      return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(year),
                                          std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(day))};
    // Rejects dates such as 30 February. Second 60 is let through for leap seconds and rolls over:
    // 23:59:60 becomes midnight of the next day.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    return UtcTime(std::chrono::sys_days(ymd)) + std::chrono::hours(hour) +
           std::chrono::minutes(minute) + std::chrono::seconds(second);
  }
  return std::nullopt;
}

std::optional<UtcTime> trash_item_deleted_at(const std::filesystem::path& files_folder,
                                             const std::filesystem::path& name) {
  std::filesystem::path info_name = name;
  // Appended to the full name, not put in place of its extension: "a.txt" in "Trash/files" leads
  // to "Trash/info/a.txt.trashinfo". The folder must come without a trailing separator, or its
  // parent would be "files" itself.
  info_name += ".trashinfo";
  const auto text =
      platform::read_file(files_folder.parent_path() / "info" / info_name, kMaxInfoBytes);
  if (!text) return std::nullopt;
  return trash_deletion_time(*text);
}

}  // namespace corvell
