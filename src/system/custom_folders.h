#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corvell {

// Checks the custom folders that a save would keep, against those saved before. A folder that
// was not saved before must not be a protected location (the quarantine folder and what is in
// it included), and must not name, through another text ("C:\code", "c:/code/", the same folder
// by another drive), a folder listed before it: folders are compared in their canonical form.
// Folders saved before pass as they are, so an older settings file never blocks a save.
// `quarantine_folder` is in canonical form, or empty when it cannot be resolved.
[[nodiscard]] std::expected<void, std::string> check_custom_folders(
    const std::vector<std::string>& requested, const std::vector<std::string>& saved,
    const std::filesystem::path& quarantine_folder);

}  // namespace corvell
