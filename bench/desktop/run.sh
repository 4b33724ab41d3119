#!/usr/bin/env bash
# Desktop start-up benchmark (see bench/README.md): builds the optimised app if needed and runs
# bench/desktop/startup.mjs on a virtual display.
#   bench/desktop/run.sh [runs]          default: 5
#   BUILD=build/release (default)        folder of an optimised build
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build/release}
app="$(pwd)/$BUILD/src/host/desktop/corvell"
if [[ ! -x $app ]]; then
  [[ -f ui/dist/index.html ]] || scripts/build-ui.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell >/dev/null
fi
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node bench/desktop/startup.mjs "$app" "${1:-5}"
