/*
 * Converts between native paths and UTF-8 text; bytes are sanitized on the way out but taken
 * unchanged on the way in, so a path with replaced bytes does not survive the round trip.
 */
#include "common/unicode.h"
#include "platform/path_text.h"

namespace corvell::platform {

std::string path_text(const std::filesystem::path& path) {
  return sanitize_utf8(path.native());
}

std::string native_name_text(NativeStringView name) {
  return sanitize_utf8(name);
}

bool names_differ_by_case() {
  return true;
}

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace corvell::platform
