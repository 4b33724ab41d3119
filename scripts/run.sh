#!/usr/bin/env bash
# Sets up what is missing, builds the page and then the app, and opens the window. On a machine
# without a display the app starts on a virtual display (Xvfb) instead: once the page has drawn,
# a screenshot is saved and its path printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh
scripts/build-ui.sh
cmake --preset release >/dev/null
cmake --build --preset release --target corvell
app="$root/build/release/src/host/desktop/corvell"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$app"
fi

shot="${CORVELL_SCREENSHOT:-$root/build/release/corvell-window.png}"
echo "run: no display; starting the app on a virtual display to take a screenshot" >&2
timeout 180 xvfb-run -a -s "-screen 0 1600x1000x24" node scripts/screenshot.mjs "$app" "$shot"
echo "$shot"
