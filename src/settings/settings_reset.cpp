/*
 * Moves the current settings file aside under a time-stamped name and then reads the settings
 * again, which gives the defaults because no file is left.
 */
#include "settings/settings_reset.h"

#include "common/time_text.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "settings/settings_store.h"

namespace corvell {

void to_json(Json& out, const SettingsReset& reset) {
  to_json(out, reset.view);
  out["keptFile"] = reset.keptFile;
}

std::expected<SettingsReset, std::string> reset_settings(const SettingsLocation& location) {
  auto path = settings_path(location);
  if (!path) return std::unexpected(path.error());
  SettingsReset reset;
  if (platform::metadata(*path)) {
    // "2026-12-16T09:45:12+00:00" gives "20261216T094512Z".
    std::string stamp;
    // The first 19 characters end with the seconds, which keeps the offset's digits out. Colons
    // must go because Windows file names cannot hold them.
    for (const char c : rfc3339_utc(now_utc()).substr(0, 19)) {
      if (c == 'T' || (c >= '0' && c <= '9')) stamp.push_back(c);
    }
    const auto base = platform::path_text(path->filename()) + ".broken-" + stamp + "Z";
    for (int n = 1;; ++n) {
      auto kept = *path;
      kept.replace_filename(
          platform::path_from_text(n == 1 ? base : base + "-" + std::to_string(n)));
      auto moved = platform::rename_no_replace(*path, kept);
      if (moved) {
        reset.keptFile = platform::path_text(kept);
        break;
      }
      // Just a taken name leads to another try; a different error, or the hundredth name being
      // taken too, ends the reset with the file unmoved.
      if (platform::error_kind(moved.error()) != platform::ErrorKind::already_exists || n >= 100) {
        return std::unexpected("无法恢复默认设置：" + moved.error().text());
      }
    }
  }
  auto view = get_settings(location);
  if (!view) return std::unexpected(view.error());
  reset.view = std::move(*view);
  return reset;
}

}  // namespace corvell
