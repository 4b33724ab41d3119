#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/desktop/embedded_assets.h"

namespace corvell::desktop {

struct AssetResponse {
  int status;  // 200, 404, or 500 for a damaged embedded file
  std::string_view content_type;
  std::string body;
};

// Answers a request for `path` (the URL's path, without query) from the embedded table: the file
// itself; "/" and any other unknown path get "/index.html" (the page is a single document), except
// a missing script or style sheet, which answers 404 so that a broken build fails loudly.
[[nodiscard]] AssetResponse serve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

}  // namespace corvell::desktop
