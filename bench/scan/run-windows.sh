#!/usr/bin/env bash
# The scan benchmark's Windows run: the same synthetic tree (corvell-scan-bench generate) scanned
# by the Linux build's corvell-headless and by the Windows build's corvell-headless.exe under Wine
# (the tree reached as a Z: path; neither treats the tree as its temporary folder), taking turns
# for ROUNDS rounds, best round each. Prints both times, the Windows scan's time as a ratio to the
# Linux one, both findings counts and totals, and the load. Wine's own cost (its start included)
# is part of the Windows figure.
#
#   bench/scan/run-windows.sh [entries ...]   default: 100000
#   BUILD=build/release (default)             an optimised Linux build folder
#   WINDOWS_BUILD=build/windows (default)     the Windows build (scripts/build-windows.sh)
#   BENCH_DIR=/some/folder                    where the trees go (default: a new temporary folder)
#   ROUNDS=3                                  rounds per tree
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build/release}
WINDOWS_BUILD=${WINDOWS_BUILD:-build/windows}
ROUNDS=${ROUNDS:-3}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [[ ! -x $BUILD/corvell-headless || ! -x $BUILD/bench/corvell-scan-bench ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell-headless corvell-scan-bench >/dev/null
fi
[[ -f $WINDOWS_BUILD/corvell-headless.exe ]] || scripts/build-windows.sh --target corvell-headless
exe=$(realpath "$WINDOWS_BUILD/corvell-headless.exe")
sizes=("$@")
((${#sizes[@]})) || sizes=(100000)
work=${BENCH_DIR:-$(mktemp -d)}

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvell-wine-bench.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  [[ -z ${BENCH_DIR:-} ]] && rm -rf "$work"
}
trap cleanup EXIT
setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
"$wine" wineboot --init </dev/null >/dev/null 2>&1

request() { printf '{"id":1,"command":"scan_artifacts","args":{"request":{"paths":["%s"]}}}\n' "$1"; }
scan_linux() {
  request "$tree" | env HOME="$work/home" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" TEMP="$work/temp" "$BUILD/corvell-headless"
}
scan_windows() {
  local path="Z:${tree//\//\\\\}"
  request "$path" | "$wine" "$exe"
}
summary() {  # findings and total of one answer
  local answer
  answer=$(grep '"id":1')
  echo "$(grep -o '"sizeBytes"' <<<"$answer" | wc -l) findings, $(grep -o '"totalSizeBytes":[0-9]*' <<<"$answer" | cut -d: -f2) bytes"
}

echo "machine: $(nproc) cores, $(uname -r), $("$wine" --version); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
  tree=$work/tree-$size
  [[ -d $tree ]] || "$BUILD/bench/corvell-scan-bench" generate "$tree" "$size"
  scan_linux >/dev/null 2>&1
  scan_windows >/dev/null 2>&1  # warm cache and Wine
  best_linux="" best_windows=""
  for ((round = 0; round < ROUNDS; round++)); do
    for name in linux windows; do
      [[ $round%2 -eq 1 ]] && name=$([[ $name == linux ]] && echo windows || echo linux)
      start=$(date +%s%N)
      "scan_$name" >/dev/null 2>&1
      took=$((($(date +%s%N) - start) / 1000))
      if [[ $name == linux ]]; then
        [[ -z $best_linux || $took -lt $best_linux ]] && best_linux=$took
      else
        [[ -z $best_windows || $took -lt $best_windows ]] && best_windows=$took
      fi
    done
  done
  echo "== tree of $(find "$tree" | wc -l) entries, best of $ROUNDS alternating rounds"
  echo "Linux build:           $(awk -v us="$best_linux" 'BEGIN { printf "%.3f", us / 1e6 }') s ($(scan_linux 2>/dev/null | summary))"
  echo "Windows build (Wine):  $(awk -v us="$best_windows" 'BEGIN { printf "%.3f", us / 1e6 }') s ($(scan_windows 2>/dev/null | summary))"
  echo "Windows ÷ Linux:       $(awk -v w="$best_windows" -v l="$best_linux" 'BEGIN { printf "%.2f", w / l }')"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
