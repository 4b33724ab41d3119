#!/usr/bin/env bash
# Desktop start-up benchmark (see bench/README.md): builds the optimised app if needed and runs
# bench/desktop/startup.mjs on a virtual display.
#   bench/desktop/run.sh [runs]          default: 5
#   BUILD=build/release (default)        folder of an optimised build
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build/release}
app="$(pwd)/$BUILD/src/host/desktop/corvell"
baseline="$(pwd)/$BUILD/bench/corvell-minimal-window"
if [[ ! -x $app || ! -x $baseline ]]; then
  [[ -f ui/dist/index.html ]] || scripts/build-ui.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell corvell-minimal-window >/dev/null
fi
# A private session bus, as a desktop session has one (without it every start spends time
# looking for a bus to launch).
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node bench/desktop/startup.mjs "$app" "$baseline" "${1:-5}"
