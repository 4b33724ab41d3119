#!/usr/bin/env bash
# The Windows app end to end under Wine (tests/windows_app/e2e): the real corvell.exe in a
# private, throwaway WINEPREFIX on a virtual display (Xvfb), its web view replaced by the
# stand-in WebView2Loader.dll (tests/windows_app/webview2_standin), whose page runs in Debian's
# Chromium. Uses what scripts/build-windows.sh left in build/windows (corvell.exe and the target
# corvell-webview2-standin; CORVELL_WINDOWS_BUILD names another folder). Screenshots of the page
# and of Wine's windows land in build/windows/e2e-screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export CORVELL_WINDOWS_BUILD=${CORVELL_WINDOWS_BUILD:-$root/build/windows}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

for tool in "$wine" "$wineserver" xvfb-run xdotool xwd xwdtopnm pnmtopng node npm; do
  command -v "$tool" >/dev/null || { echo "test-windows-e2e: $tool is not installed (run scripts/setup.sh)" >&2; exit 1; }
done
for file in corvell.exe webview2-standin/WebView2Loader.dll; do
  [[ -f $CORVELL_WINDOWS_BUILD/$file ]] || {
    echo "test-windows-e2e: $CORVELL_WINDOWS_BUILD/$file is missing (run scripts/build-windows.sh --target corvell corvell-webview2-standin)" >&2
    exit 1
  }
done
[[ -x ${CORVELL_CHROMIUM:-/usr/bin/chromium} ]] || { echo "test-windows-e2e: Debian's chromium is not installed (run scripts/setup.sh)" >&2; exit 1; }
(cd tests/windows_app && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvell-wine-e2e.XXXXXX")
# Wine links the profile's Documents, Desktop, … to folders of HOME: a throwaway one.
export HOME=$scratch/home WINEPREFIX=$scratch/prefix WINEDEBUG=-all CORVELL_WINE=$wine
export WINEDLLOVERRIDES="mscoree,mshtml="
export CORVELL_E2E_SHOTS=$CORVELL_WINDOWS_BUILD/e2e-screenshots
mkdir -p "$HOME" "$WINEPREFIX"
rm -rf "$CORVELL_E2E_SHOTS"
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Everything, the prefix's first start included, on one virtual display.
timeout 600 xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  set -euo pipefail
  setsid "$1" -p </dev/null >/dev/null 2>&1 &
  "$2" wineboot --init </dev/null >/dev/null 2>&1 || { sleep 2; "$2" wineboot --init </dev/null >/dev/null 2>&1; }
  # The profile'"'"'s folders are the prefix'"'"'s own, not links into HOME.
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [[ -L $link ]]; then rm "$link"; mkdir "$link"; fi
  done
  node --test --test-reporter=spec --test-concurrency=1 --test-timeout=300000 "$3"
' bash "$wineserver" "$wine" "$root/tests/windows_app/e2e/"
echo "test-windows-e2e: screenshots in $CORVELL_E2E_SHOTS"
