#!/usr/bin/env bash
# Runs the Windows app on this Linux machine: builds what is missing (the page, corvell.exe and the
# stand-in WebView2Loader.dll of the tests), then starts corvell.exe under Wine with the stand-in
# beside it, whose page runs in Debian's Chromium (tests/windows_app/webview2_standin).
#   scripts/run-windows.sh [--cdp PORT]
# --cdp PORT: Chromium's DevTools endpoint listens on 127.0.0.1:PORT, so a DevTools client can
# drive the page as a user would (e.g. chromium.connectOverCDP("http://127.0.0.1:PORT")).
# Wine uses a private prefix (build/windows/run-prefix) unless WINEPREFIX is set. With a display,
# Wine's window opens on it and the page in a Chromium window; the app runs until its window is
# closed. Without one, both run on a virtual display (Xvfb): once the page has drawn, screenshots
# of the page and of the Win32 window go to build/windows/ and their paths are printed; then the
# app is closed, unless --cdp was given, in which case it runs until this script is stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cdp=""
while (($# > 0)); do
  case $1 in
    --cdp) cdp=${2:?"--cdp needs a port"}; shift 2 ;;
    --cdp=*) cdp=${1#--cdp=}; shift ;;
    *) echo "usage: scripts/run-windows.sh [--cdp PORT]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh >/dev/null
[[ -f ui/dist/index.html ]] || scripts/build-ui.sh
scripts/build-windows.sh --target corvell corvell-webview2-standin
(cd tests/windows_app && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
build="$root/build/windows"
app="$build/standin-app"
mkdir -p "$app"
cp -u "$build/corvell.exe" "$app/corvell.exe"
cp -u "$build/webview2-standin/WebView2Loader.dll" "$app/WebView2Loader.dll"

export WINEPREFIX=${WINEPREFIX:-$build/run-prefix} WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export CORVELL_APP_EXE="$app/corvell.exe" CORVELL_CDP=$cdp CORVELL_BUILD=$build
export CORVELL_DRIVER="$root/tests/windows_app/webview2_standin/run-driver.mjs"

# Runs inside the display (a real one, or Xvfb's): the driver, then the app.
run_app() {
  set -euo pipefail
  local headless=$1 driver_args=()
  [[ -n $CORVELL_CDP ]] && driver_args+=(--cdp "$CORVELL_CDP")
  [[ $headless == no ]] && driver_args+=(--headed)
  [[ $headless == yes ]] && driver_args+=(--screenshot "$CORVELL_BUILD/corvell-windows-page.png")
  driver_out=$(mktemp)
  node "$CORVELL_DRIVER" "${driver_args[@]}" >"$driver_out" &
  driver=$!
  trap 'kill "$driver" 2>/dev/null || true; rm -f "$driver_out"' EXIT
  until grep -q '^CORVELL_WEBVIEW2_DRIVER=' "$driver_out"; do
    kill -0 "$driver" 2>/dev/null || { echo "run-windows: the driver did not start" >&2; exit 1; }
    sleep 0.2
  done
  export "$(grep '^CORVELL_WEBVIEW2_DRIVER=' "$driver_out")"
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  if [[ $headless == no ]]; then
    /usr/lib/wine/wine64 "$CORVELL_APP_EXE"
    return
  fi
  /usr/lib/wine/wine64 "$CORVELL_APP_EXE" &
  local wine_app=$!
  # The driver saves the page's screenshot once the catalog and the disk figures are drawn.
  while [[ ! -s $CORVELL_BUILD/corvell-windows-page.png ]]; do
    kill -0 "$wine_app" 2>/dev/null || { echo "run-windows: corvell.exe ended early" >&2; exit 1; }
    kill -0 "$driver" 2>/dev/null || break
    sleep 0.5
  done
  local window
  window=$(xdotool search --onlyvisible --name '^岚舟 Corvell$' | head -1)
  if [[ -n $window ]]; then
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng 2>/dev/null >"$CORVELL_BUILD/corvell-windows-window.png"
  fi
  echo "$CORVELL_BUILD/corvell-windows-page.png"
  echo "$CORVELL_BUILD/corvell-windows-window.png"
  if [[ -n $CORVELL_CDP ]]; then
    echo "run-windows: the app runs; DevTools on http://127.0.0.1:$CORVELL_CDP (Ctrl-C ends it)" >&2
    wait "$wine_app"
  else
    [[ -n $window ]] && xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
    wait "$wine_app"
  fi
}

if [[ -n ${DISPLAY:-} ]]; then
  run_app no
else
  rm -f "$build/corvell-windows-page.png" "$build/corvell-windows-window.png"
  echo "run-windows: no display; running on a virtual display and taking screenshots" >&2
  # xvfb-run is a POSIX shell script, which passes no exported function on: the function's text
  # goes along instead.
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$(declare -f run_app); run_app yes"
fi
