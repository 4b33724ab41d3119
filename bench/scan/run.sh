#!/usr/bin/env bash
# Scan benchmark: builds a synthetic developer tree once, warms the cache, then times in the same
# run `corvell-headless` answering scan_artifacts over the tree, `du -sb` and `find` on the same
# tree, and prints the scan's time as a ratio to each, with the scan's peak resident memory.
#
#   bench/scan/run.sh [entries ...]      default: 300000 1000000
#   BUILD=build/release (default)        folder of an optimised build
#   BENCH_DIR=/some/folder               where the trees go (default: a new temporary folder)
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build/release}
if [[ ! -x $BUILD/corvell-headless || ! -x $BUILD/bench/corvell-scan-bench ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell-headless corvell-scan-bench >/dev/null
fi
sizes=("$@")
((${#sizes[@]})) || sizes=(300000 1000000)
work=${BENCH_DIR:-$(mktemp -d)}
trap '[[ -z ${BENCH_DIR:-} ]] && rm -rf "$work"' EXIT

# Best of three wall-clock runs of a command, in seconds.
best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    local took=$(((end - start) / 1000))
    [[ -z $best || $took -lt $best ]] && best=$took
  done
  awk -v us="$best" 'BEGIN { printf "%.3f", us / 1e6 }'
}

# One scan_artifacts request over a tree through the headless runner; extra arguments go before
# the runner (e.g. /usr/bin/time).
scan_once() {
  local tree=$1
  shift
  printf '{"id":1,"command":"scan_artifacts","args":{"request":{"paths":["%s"]}}}\n' "$tree" |
    env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
      TEMP="$tree/tmp" "$@" "$BUILD/corvell-headless"
}

for size in "${sizes[@]}"; do
  tree=$work/tree-$size
  [[ -d $tree ]] || "$BUILD/bench/corvell-scan-bench" generate "$tree" "$size"
  find "$tree" >/dev/null; du -sb "$tree" >/dev/null; scan_once "$tree" >/dev/null  # warm cache

  scan_s=$(best_of_three scan_once "$tree")
  du_s=$(best_of_three du -sb "$tree")
  find_s=$(best_of_three find "$tree")
  scan_once "$tree" /usr/bin/time -f '%M' -o "$work/peak" >/dev/null
  peak_kib=$(tail -1 "$work/peak")
  answer=$(scan_once "$tree" | grep '"id":1')
  findings=$(grep -o '"sizeBytes"' <<<"$answer" | wc -l)
  entries=$(grep -o '"scannedEntries":[0-9]*' <<<"$answer" | tail -1 | cut -d: -f2)

  echo "== tree of about $size entries ($tree)"
  echo "scan_artifacts (corvell-headless): ${scan_s} s, $entries walked entries, $findings findings"
  echo "du -sb: ${du_s} s    find: ${find_s} s"
  awk -v s="$scan_s" -v d="$du_s" -v f="$find_s" \
    'BEGIN { printf "ratio scan / du -sb: %.2f    ratio scan / find: %.2f\n", s / d, s / f }'
  awk -v k="$peak_kib" 'BEGIN { printf "peak resident memory of the scan: %.1f MiB\n", k / 1024 }'
  "$BUILD/bench/corvell-scan-bench" compare "$tree"
done
