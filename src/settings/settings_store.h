#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

#include "settings/api_key_vault.h"
#include "settings/app_settings.h"
#include "settings/save_settings_request.h"
#include "settings/settings_view.h"

namespace corvell {

// Where the settings live: the roaming application folder (or why it cannot be found) and where
// the key lives.
struct SettingsLocation {
  std::expected<std::filesystem::path, std::string> folder;
  KeyLocation key;
};

// settings.json in the roaming application folder; creates the folder (not the file).
[[nodiscard]] std::expected<std::filesystem::path, std::string> settings_path(
    const SettingsLocation& location);

// The largest settings file read: far more than any settings the page can save, so a larger file
// is refused (as is a pipe, socket or device) instead of read whole.
inline constexpr std::uint64_t kMaxSettingsBytes = 4 << 20;

// The saved settings, or the defaults when there is no settings file. Read afresh on every call.
// The file may be a link (a dotfile kept in a repository) but must end at a regular file.
[[nodiscard]] std::expected<AppSettings, std::string> load_settings(
    const SettingsLocation& location);

// The settings held by the bytes of a settings file, or the text saying why they are unusable.
// A leading UTF-8 byte-order mark is accepted.
[[nodiscard]] std::expected<AppSettings, std::string> read_settings(std::string_view bytes);

// The saved settings and whether a key is stored (command get_settings).
[[nodiscard]] std::expected<SettingsView, std::string> get_settings(
    const SettingsLocation& location);

// The answer of a save cancelled before it took effect.
inline constexpr char kSaveCancelledText[] = "已取消保存，设置和 API Key 均未更改";

// Validates and normalises the request, keeps the previous file as settings.json.bak, writes the
// new file, applies the key change and answers with the settings as read back (command
// save_settings). An invalid request changes nothing. A stop requested before the save starts,
// or while the key store asks the user and before the key change takes effect, changes nothing
// either (the file written is put back) and answers kSaveCancelledText.
[[nodiscard]] std::expected<SettingsView, std::string> save_settings(
    const SettingsLocation& location, const SaveSettingsRequest& request,
    std::stop_token stop = {});

}  // namespace corvell
