/*
 * Reads the kernel's mount list for this process into MountLine records and tests their option
 * lists. Lines keep the kernel's order, and a table that cannot be opened gives an empty list.
 */
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/linux/mount_table.h"

namespace corvell::platform {
namespace {

// Mount points escape space, tab, line feed and backslash as three octal digits.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash, otherwise it is kept as it is. For "\040" the
    // sum is 0*64 + 4*8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const auto digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
        out +=
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<MountLine> read_mount_table() {
  std::vector<MountLine> mounts;
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source options
    std::istringstream fields(line);
    MountLine mount;
    std::string parent, device, root, mount_point;
    fields >> mount.id >> parent >> device >> root >> mount_point >> mount.options;
    std::string field;
    // The number of optional fields varies, so they are skipped up to the lone "-" before the
    // type.
    while (fields >> field && field != "-") {
    }
    std::string source;
    fields >> mount.type >> source >> mount.super_options;
    // A line that ends too early has no type and is left out.
    if (mount.type.empty()) continue;
    mount.mount_point = unescape(mount_point);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

bool has_option(const std::string& options, const std::string& option) {
  std::istringstream list(options);
  std::string each;
  while (std::getline(list, each, ',')) {
    // Whole items are compared, so "ro" is not found in "rw,errors=remount-ro".
    if (each == option) return true;
  }
  return false;
}

}  // namespace corvell::platform
