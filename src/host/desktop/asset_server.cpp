/*
 * Turns a request path into a complete response by looking it up in the table, choosing a fallback
 * when it is missing, and decompressing the match into memory. Nothing is cached, so each
 * successful lookup decompresses its file again. Damaged data becomes a 500 answer instead of a
 * partial body.
 */
#include "host/desktop/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

namespace corvell::desktop {
namespace {

constexpr std::string_view kIndex = "/index.html";

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view path) {
  const auto found =
      std::ranges::find_if(table, [path](const EmbeddedAsset& asset) { return asset.path == path; });
  return found == table.end() ? nullptr : &*found;
}

bool is_script_or_style(std::string_view path) {
  // Only the last path segment is searched for a dot: "/assets/app.js.map" yields ".map", while
  // "/v1.2/settings" yields no extension and so can fall back to the index page. The comparison is
  // case-sensitive.
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const auto extension = name.substr(dot);
  constexpr std::array<std::string_view, 4> kStrict = {".js", ".mjs", ".css", ".map"};
  return std::ranges::find(kStrict, extension) != kStrict.end();
}

AssetResponse not_found() { return {404, "text/plain; charset=utf-8", "not found"}; }

}  // namespace

AssetResponse serve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  const EmbeddedAsset* asset = find(table, path == "/" ? kIndex : path);
  if (asset == nullptr) {
    if (is_script_or_style(path)) return not_found();
    asset = find(table, kIndex);
    if (asset == nullptr) return not_found();
  }
  std::string body(asset->size, '\0');
  // In: the capacity of body. Out: the bytes written. A stream longer than the recorded size fails
  // to decode; a shorter one decodes successfully, so the count is compared as well.
  std::size_t decoded = body.size();
  const auto status =
      BrotliDecoderDecompress(asset->brotli.size(), asset->brotli.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(body.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset->size) {
    return {500, "text/plain; charset=utf-8", "embedded file is damaged"};
  }
  return {200, asset->content_type, std::move(body)};
}

}  // namespace corvell::desktop
