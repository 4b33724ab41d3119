#pragma once

// The settings commands as the host runs them: the host's roaming application folder, secret
// store and application identifier unpacked into the plain inputs of the settings.

#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include "common/secret_text.h"
#include "host/host_handle.h"
#include "settings/api_key_vault.h"
#include "settings/app_settings.h"
#include "settings/save_settings_request.h"
#include "settings/settings_reset.h"
#include "settings/settings_store.h"
#include "settings/settings_view.h"

namespace corvell {

// Where the host keeps the key, and the settings with it.
[[nodiscard]] KeyLocation key_location(const HostHandle& host);
[[nodiscard]] SettingsLocation settings_location(const HostHandle& host);

// The saved settings of the host (see load_settings of the settings store).
[[nodiscard]] std::expected<AppSettings, std::string> load_settings(const HostHandle& host);

// Commands get_settings, save_settings and reset_settings.
[[nodiscard]] std::expected<SettingsView, std::string> get_settings(const HostHandle& host);
[[nodiscard]] std::expected<SettingsView, std::string> save_settings(
    const HostHandle& host, const SaveSettingsRequest& request, std::stop_token stop = {});
[[nodiscard]] std::expected<SettingsReset, std::string> reset_settings(const HostHandle& host);

// The host's key entry and key (see the key vault).
[[nodiscard]] std::expected<ApiKeyEntry, std::string> open_key_entry(const HostHandle& host);
[[nodiscard]] std::expected<std::optional<SecretText>, std::string> read_api_key(
    const HostHandle& host);
[[nodiscard]] std::expected<bool, std::string> has_api_key(const HostHandle& host);

}  // namespace corvell
