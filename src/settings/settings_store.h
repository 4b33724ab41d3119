#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "host/host_handle.h"
#include "settings/app_settings.h"
#include "settings/save_settings_request.h"
#include "settings/settings_view.h"

namespace corvell {

// settings.json in the roaming application folder; creates the folder (not the file).
[[nodiscard]] std::expected<std::filesystem::path, std::string> settings_path(
    const HostHandle& host);

// The saved settings, or the defaults when there is no settings file. Read afresh on every call.
[[nodiscard]] std::expected<AppSettings, std::string> load_settings(const HostHandle& host);

// The settings held by the bytes of a settings file, or the text saying why they are unusable.
[[nodiscard]] std::expected<AppSettings, std::string> read_settings(std::string_view bytes);

// The saved settings and whether a key is stored (command get_settings).
[[nodiscard]] std::expected<SettingsView, std::string> get_settings(const HostHandle& host);

// Validates and normalises the request, keeps the previous file as settings.json.bak, writes the
// new file, applies the key change and answers with the settings as read back (command
// save_settings). An invalid request changes nothing.
[[nodiscard]] std::expected<SettingsView, std::string> save_settings(
    const HostHandle& host, const SaveSettingsRequest& request);

}  // namespace corvell
