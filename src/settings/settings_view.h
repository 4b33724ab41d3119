#pragma once

#include "common/json.h"
#include "settings/app_settings.h"

namespace corvell {

// The answer of get_settings and save_settings: the settings and whether a key is stored. The key
// itself is never part of it.
struct SettingsView {
  AppSettings settings;
  bool hasApiKey = false;
};

// The four settings members in the file's order, then hasApiKey.
void to_json(Json& out, const SettingsView& view);

}  // namespace corvell
