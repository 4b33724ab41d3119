/*
 * Writes the settings first, because that call replaces the whole object.
 */
#include "settings/settings_view.h"

namespace corvell {

void to_json(Json& out, const SettingsView& view) {
  to_json(out, view.settings);
  out["hasApiKey"] = view.hasApiKey;
}

}  // namespace corvell
