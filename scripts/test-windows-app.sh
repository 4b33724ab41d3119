#!/usr/bin/env bash
# Tests of the Windows app under Wine (tests/windows_app, Node's test runner): the resources of
# corvell.exe, its start-up failure without the WebView2 runtime, and the installer's silent
# install, upgrade and uninstall (refused while a stand-in for the running program holds its
# mutex), and the pages of an interactive install and uninstall, read and pressed on a virtual
# display. Uses what scripts/build-windows.sh left in build/windows
# (CORVELL_WINDOWS_BUILD names another folder). Runs in a private, throwaway WINEPREFIX.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The installer's pages and message boxes are read and pressed on a virtual display.
if [[ -z ${CORVELL_WINDOWS_APP_DISPLAY:-} ]]; then
  command -v xvfb-run >/dev/null || { echo "test-windows-app: xvfb-run is not installed (run scripts/setup.sh)" >&2; exit 1; }
  CORVELL_WINDOWS_APP_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export CORVELL_WINDOWS_BUILD=${CORVELL_WINDOWS_BUILD:-$root/build/windows}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

for tool in "$wine" "$wineserver" wrestool node; do
  command -v "$tool" >/dev/null || { echo "test-windows-app: $tool is not installed (run scripts/setup.sh)" >&2; exit 1; }
done
for file in corvell.exe WebView2Loader.dll Corvell-0.1.0-setup.exe corvell-running-stand-in.exe \
  corvell-window-probe.exe; do
  [[ -f $CORVELL_WINDOWS_BUILD/$file ]] || {
    echo "test-windows-app: $CORVELL_WINDOWS_BUILD/$file is missing (run scripts/build-windows.sh)" >&2
    exit 1
  }
done

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvell-wine-app.XXXXXX")
export WINEPREFIX WINEDEBUG=-all CORVELL_WINE=$wine
# No Mono or Gecko: nothing here needs them, and Wine would try to install them at first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# One wineserver for the whole run, detached from this script's pipes.
setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
# The prefix's first start has failed now and then on a loaded machine before anything ran;
# a second try starts from the same prefix.
"$wine" wineboot --init </dev/null >/dev/null 2>&1 ||
  { sleep 2; "$wine" wineboot --init </dev/null >/dev/null 2>&1; }

# A Wine helper process started during the run can hold the runner's output pipe open after the
# last test; once the summary is out, the prefix's processes are ended so that node can exit.
log=$(mktemp)
node --test --test-reporter=spec --test-concurrency=1 "$root"/tests/windows_app/*.test.mjs \
  >"$log" 2>&1 &
runner=$!
while kill -0 "$runner" 2>/dev/null; do
  if grep -q "duration_ms" "$log"; then
    sleep 5
    kill -0 "$runner" 2>/dev/null && "$wineserver" -k 2>/dev/null
    break
  fi
  sleep 1
done
status=0
wait "$runner" || status=$?
cat "$log"
rm -f "$log"
exit "$status"
