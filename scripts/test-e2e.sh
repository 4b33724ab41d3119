#!/usr/bin/env bash
# End-to-end tests: builds the app (preset ci unless CORVELL_PRESET says otherwise; the page first
# when ui/dist is missing) and drives it through WebKitWebDriver on a virtual display, inside a
# private session bus with a throwaway keyring. Screenshots land in build/<preset>/e2e-screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
preset=${CORVELL_PRESET:-ci}

for tool in WebKitWebDriver xvfb-run node; do
  command -v "$tool" >/dev/null || { echo "test-e2e: $tool is not installed (run scripts/setup.sh)" >&2; exit 1; }
done
[[ -f ui/dist/index.html ]] || scripts/build-ui.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target corvell

export CORVELL_APP="$root/build/$preset/src/host/desktop/corvell"
export CORVELL_E2E_SHOTS="$root/build/$preset/e2e-screenshots"
rm -rf "$CORVELL_E2E_SHOTS"
timeout 300 scripts/with-test-keyring.sh \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  node --test --test-reporter=spec --test-timeout=240000 "$root/tests/e2e/"
echo "test-e2e: screenshots in $CORVELL_E2E_SHOTS"
