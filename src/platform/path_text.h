#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvell::platform {

// A path as UTF-8 text; parts that are not valid Unicode become U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// A name as the file system lists it (native encoding), as UTF-8 text with U+FFFD replacements.
[[nodiscard]] std::string native_name_text(const std::filesystem::path::string_type& name);

// A path from UTF-8 text.
[[nodiscard]] std::filesystem::path path_from_text(std::string_view text);

}  // namespace corvell::platform
