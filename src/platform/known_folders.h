#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace corvell::platform {

// The current user's roaming application-data folder (not joined with the application
// identifier). The error is a short description such as "unknown path".
[[nodiscard]] std::expected<std::filesystem::path, std::string> roaming_app_data_folder();

// The current user's local application-data folder (not joined with the application identifier).
[[nodiscard]] std::expected<std::filesystem::path, std::string> local_app_data_folder();

}  // namespace corvell::platform
