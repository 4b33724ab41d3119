#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/desktop/window_config.h"

namespace corvell::desktop {

// The one test of whether an address belongs to the app's own page, shared by both shells: the
// path of `address` ("/index.html" for "<origin>/index.html?query#part", "/" for the bare
// origin) when it lies under kAppOrigin, or nullopt for every other address: another scheme,
// host or port, a host that merely begins with the app's ("<origin>.example.com"), user
// information after it ("<origin>@example.com").
[[nodiscard]] inline std::optional<std::string> path_in_app_origin(std::string_view address) {
  const std::string_view origin = kAppOrigin;
  if (!address.starts_with(origin)) return std::nullopt;
  address.remove_prefix(origin.size());
  if (!address.empty() && address.front() != '/' && address.front() != '?' &&
      address.front() != '#') {
    return std::nullopt;
  }
  const std::string_view path = address.substr(0, address.find_first_of("?#"));
  return path.empty() ? std::string(1, '/') : std::string(path);
}

[[nodiscard]] inline bool is_app_address(std::string_view address) {
  return path_in_app_origin(address).has_value();
}

}  // namespace corvell::desktop
