#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build/windows/ (nothing needs a Windows
# machine). Extra arguments go to `cmake --build`, e.g. `--target corvell-headless`.
#
# The desktop app corvell.exe and its installer Corvell-<version>-setup.exe need, besides the
# mingw toolchain: the WebView2 SDK and Brotli's decoder source (fetched and checked by
# scripts/fetch-windows-deps.sh), the page (ui/dist) and two build-machine tools that embed the
# page and draw the icon (built natively into build/windows-tools).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

eval "$(scripts/fetch-windows-deps.sh)"
[[ -f ui/dist/index.html ]] || scripts/build-ui.sh
cmake -S . -B build/windows-tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF \
  >/dev/null
cmake --build build/windows-tools --target corvell-embed-assets corvell-render-icon >/dev/null

cmake --preset windows -DCORVELL_HOST_TOOLS="$root/build/windows-tools/src/host/desktop" \
  -DCORVELL_WEBVIEW2_SDK="$WEBVIEW2_SDK" -DCORVELL_BROTLI_SOURCE="$BROTLI_SOURCE" >/dev/null
cmake --build --preset windows "$@"
