#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace corvell::desktop {

// One file of the built page, compressed with Brotli at build time.
struct EmbeddedAsset {
  std::string_view path;          // as requested, e.g. "/index.html", "/assets/index-1a2b.js"
  std::string_view content_type;  // e.g. "text/javascript; charset=utf-8"
  std::span<const unsigned char> brotli;
  std::size_t size;  // bytes once decompressed
};

// The table generated from ui/dist when the app is built (tools/embed_assets).
[[nodiscard]] std::span<const EmbeddedAsset> embedded_assets();

}  // namespace corvell::desktop
