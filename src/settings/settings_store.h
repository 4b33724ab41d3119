#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "host/host_handle.h"
#include "settings/app_settings.h"

namespace corvell {

// settings.json in the roaming application folder; creates the folder (not the file).
[[nodiscard]] std::expected<std::filesystem::path, std::string> settings_path(
    const HostHandle& host);

// The saved settings, or the defaults when there is no settings file. Read afresh on every call.
[[nodiscard]] std::expected<AppSettings, std::string> load_settings(const HostHandle& host);

}  // namespace corvell
