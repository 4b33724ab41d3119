#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvell::platform {

// The system's own path text: bytes on Linux, UTF-16 on Windows. Code above the platform layer
// keeps names and paths in these types and turns them into UTF-8 only through the functions below.
using NativeChar = std::filesystem::path::value_type;
using NativeString = std::filesystem::path::string_type;
using NativeStringView = std::basic_string_view<NativeChar>;

// Whether a character of a native path separates components ("/", and "\" on Windows too).
[[nodiscard]] constexpr bool is_path_separator(NativeChar c) {
  return c == NativeChar('/') || c == std::filesystem::path::preferred_separator;
}

// A path as UTF-8 text; parts that are not valid Unicode become U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// A name as the file system lists it (native encoding), as UTF-8 text with U+FFFD replacements.
[[nodiscard]] std::string native_name_text(NativeStringView name);

// Whether the platform's file names differ by letter case ("Proj" and "proj" name two entries):
// true on Linux, false on Windows.
[[nodiscard]] bool names_differ_by_case();

// A path from UTF-8 text.
[[nodiscard]] std::filesystem::path path_from_text(std::string_view text);

}  // namespace corvell::platform
