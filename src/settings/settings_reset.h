#pragma once

#include <expected>
#include <string>

#include "common/json.h"
#include "settings/settings_store.h"
#include "settings/settings_view.h"

namespace corvell {

// The answer of reset_settings: the settings now in force (the defaults) and where the previous
// settings file was kept (empty when there was none).
struct SettingsReset {
  SettingsView view;
  std::string keptFile;
};

// The members of SettingsView, then keptFile.
void to_json(Json& out, const SettingsReset& reset);

// Command reset_settings: puts the defaults in force by renaming settings.json beside itself
// ("settings.json.broken-<UTC time>", with "-2", "-3"… when taken), never deleting or
// overwriting anything, so a file that cannot be read stops blocking the settings and can still
// be repaired by hand. The key store is not touched.
[[nodiscard]] std::expected<SettingsReset, std::string> reset_settings(
    const SettingsLocation& location);

}  // namespace corvell
