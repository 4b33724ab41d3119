// The shells' one test of the app's own origin, with one table of addresses written against the
// platform's origin ("https://corvell.localhost" on Windows, "corvell://app" on Linux).
#include "host/desktop/app_origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvell::desktop {
namespace {

TEST(AppOrigin, AcceptsOnlyAddressesUnderTheAppsOrigin) {
  const std::string origin(kAppOrigin);
  const struct {
    std::string address;
    std::optional<std::string> path;
  } cases[] = {
      {origin + "/index.html", "/index.html"},
      {origin + "/assets/index-1a2b.js?v=2#top", "/assets/index-1a2b.js"},
      {origin + "/", "/"},
      {origin, "/"},
      {origin + "?x=1", "/"},
      {origin + "#part", "/"},
      {origin + "/%2e%2e/secret", "/%2e%2e/secret"},  // served by name from memory, never a file
      // Other hosts that begin with the app's, user information, another port.
      {origin + ".example.com/index.html", std::nullopt},
      {origin + "evil/index.html", std::nullopt},
      {origin + "@example.com/index.html", std::nullopt},
      {origin + ":8443/index.html", std::nullopt},
      // Another scheme, the origin elsewhere in the address, nothing at all.
      {"x" + origin + "/index.html", std::nullopt},
      {"https://example.com/?next=" + origin + "/", std::nullopt},
      {"https://example.com/" + origin, std::nullopt},
      {"about:blank", std::nullopt},
      {"data:text/html,<p>hi</p>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [address, path] : cases) {
    EXPECT_EQ(path_in_app_origin(address), path) << address;
    EXPECT_EQ(is_app_address(address), path.has_value()) << address;
  }
}

}  // namespace
}  // namespace corvell::desktop
