#include "platform/path_text.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

std::string path_text(const std::filesystem::path& path) {
  return utf8_from_wide(path.native());
}

std::string native_name_text(NativeStringView name) {
  return utf8_from_wide(name);
}

// NTFS and the other Windows file systems compare names without regard to case.
bool names_differ_by_case() {
  return false;
}

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(wide_from_utf8(text));
}

}  // namespace corvell::platform
