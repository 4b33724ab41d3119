/*
 * Forwards each settings command to the overload of the same name that takes a location instead of
 * a host. Locations are built from the host on each call, so none is cached here. The settings
 * location carries the key location inside it; commands on the key alone take just the latter.
 */
#include "host/settings_commands.h"

namespace corvell {

KeyLocation key_location(const HostHandle& host) {
  return {host.secret_store(), std::string(host.app_identifier())};
}

SettingsLocation settings_location(const HostHandle& host) {
  return {host.roaming_app_folder(), key_location(host)};
}

std::expected<AppSettings, std::string> load_settings(const HostHandle& host) {
  // The SettingsLocation argument selects the settings store's overload; passing the host itself
  // would call this function again without end.
  return load_settings(settings_location(host));
}

std::expected<SettingsView, std::string> get_settings(const HostHandle& host) {
  return get_settings(settings_location(host));
}

std::expected<SettingsView, std::string> save_settings(const HostHandle& host,
                                                       const SaveSettingsRequest& request,
                                                       std::stop_token stop) {
  return save_settings(settings_location(host), request, std::move(stop));
}

std::expected<SettingsReset, std::string> reset_settings(const HostHandle& host) {
  return reset_settings(settings_location(host));
}

std::expected<ApiKeyEntry, std::string> open_key_entry(const HostHandle& host) {
  return open_key_entry(key_location(host));
}

std::expected<std::optional<SecretText>, std::string> read_api_key(const HostHandle& host) {
  return read_api_key(key_location(host));
}

std::expected<bool, std::string> has_api_key(const HostHandle& host) {
  return has_api_key(key_location(host));
}

}  // namespace corvell
