#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvell::platform {

// The current user's roaming application-data folder (not joined with the application
// identifier). The error is a short description such as "unknown path".
[[nodiscard]] std::expected<std::filesystem::path, std::string> roaming_app_data_folder();

// The current user's local application-data folder (not joined with the application identifier).
[[nodiscard]] std::expected<std::filesystem::path, std::string> local_app_data_folder();

// The user's own folders that the catalog offers.
enum class UserFolder { documents, desktop, downloads, videos, profile };

// Where the user keeps one of their folders now: on Windows the known folder's current place
// (a folder the user moved, e.g. Downloads onto another drive, or one redirected by policy); on
// Linux the XDG user directory named in `$XDG_CONFIG_HOME/user-dirs.dirs` ("$HOME/…" expanded;
// a folder set to the home itself counts as none). `profile` is the user's own profile folder as
// the system knows it (the Profile known folder; $HOME). None when the system names none.
[[nodiscard]] std::optional<std::filesystem::path> user_folder(UserFolder folder);

}  // namespace corvell::platform
