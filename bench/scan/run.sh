#!/usr/bin/env bash
# Scan benchmark: builds a synthetic developer tree once, warms the cache, then times in the same
# run `corvell-headless` answering scan_artifacts over the tree against `du -sb`, `find`,
# `fdfind -HI --no-ignore`, `gdu` and `ncdu` on the same tree. The tools take turns: each round
# runs every tool once, in an order rotated from round to round, and each tool's best round
# counts. Prints wall-clock times, the scan's time as a ratio to each tool, the scan's CPU time
# over its wall-clock time and its peak resident memory, and the machine's load.
#
#   bench/scan/run.sh [entries|folder ...]   default: 300000 1000000
#                                        a folder (e.g. /usr/share) is copied and the copy scanned
#   BUILD=build/release (default)        folder of an optimised build
#   BASELINE=other/corvell-headless      also times this runner in the same rounds (before/after)
#   BENCH_DIR=/some/folder               where the trees go (default: a new temporary folder)
#   ROUNDS=3                             rounds per tree
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build/release}
ROUNDS=${ROUNDS:-3}
if [[ ! -x $BUILD/corvell-headless || ! -x $BUILD/bench/corvell-scan-bench ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell-headless corvell-scan-bench >/dev/null
fi
for tool in du find fdfind gdu ncdu; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
sizes=("$@")
((${#sizes[@]})) || sizes=(300000 1000000)
work=${BENCH_DIR:-$(mktemp -d)}
trap '[[ -z ${BENCH_DIR:-} ]] && rm -rf "$work"' EXIT

# One scan_artifacts request over a tree through the headless runner.
scan_once() {
  printf '{"id":1,"command":"scan_artifacts","args":{"request":{"paths":["%s"]}}}\n' "$tree" |
    env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
      TEMP="$tree/tmp" "$@" "$BUILD/corvell-headless"
}

tool_names=(corvell du find fdfind gdu ncdu)
[[ -n ${BASELINE:-} ]] && tool_names+=(baseline)
run_tool() {
  case $1 in
    corvell) scan_once /usr/bin/time -f '%e %U %S %M' -o "$work/scan-time" ;;
    baseline)
      printf '{"id":1,"command":"scan_artifacts","args":{"request":{"paths":["%s"]}}}\n' "$tree" |
        env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
          TEMP="$tree/tmp" "$BASELINE"
      ;;
    du) du -sb "$tree" ;;
    find) find "$tree" ;;
    fdfind) fdfind -HI --no-ignore . "$tree" ;;
    gdu) gdu -n -p -s "$tree" ;;
    ncdu) ncdu -0 -o /dev/null "$tree" ;;
  esac
}

echo "machine: $(nproc) cores, $(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
  if [[ -d $size ]]; then
    tree=$work/copy-$(basename "$size")
    [[ -d $tree ]] || cp -a "$size" "$tree"
  else
    tree=$work/tree-$size
    [[ -d $tree ]] || "$BUILD/bench/corvell-scan-bench" generate "$tree" "$size"
  fi
  for name in "${tool_names[@]}"; do run_tool "$name" >/dev/null 2>&1; done  # warm cache

  declare -A best=()
  scan_cpu="" scan_peak=""
  for ((round = 0; round < ROUNDS; round++)); do
    count=${#tool_names[@]}
    for ((k = 0; k < count; k++)); do
      name=${tool_names[$(((k + round) % count))]}
      start=$(date +%s%N)
      run_tool "$name" >/dev/null 2>&1
      took=$((($(date +%s%N) - start) / 1000))
      if [[ -z ${best[$name]:-} || $took -lt ${best[$name]} ]]; then
        best[$name]=$took
        if [[ $name == corvell ]]; then
          read -r elapsed user sys peak <"$work/scan-time"
          scan_cpu=$(awk -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN { printf "%.2f", (u + s) / e }')
          scan_peak=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
        fi
      fi
    done
  done
  answer=$(scan_once | grep '"id":1')
  findings=$(grep -o '"sizeBytes"' <<<"$answer" | wc -l)
  entries=$(grep -o '"scannedEntries":[0-9]*' <<<"$answer" | tail -1 | cut -d: -f2)
  total=$(find "$tree" | wc -l)

  echo "== tree of $total entries ($tree), best of $ROUNDS alternating rounds"
  echo "corvell scan_artifacts: $(awk -v us="${best[corvell]}" 'BEGIN { printf "%.3f", us / 1e6 }') s," \
    "$entries entries read, $findings findings, CPU / wall $scan_cpu, peak resident $scan_peak MiB"
  for name in du find fdfind gdu ncdu ${BASELINE:+baseline}; do
    awk -v n="$name" -v t="${best[$name]}" -v s="${best[corvell]}" \
      'BEGIN { printf "%-7s %7.3f s   scan / %s: %.2f\n", n, t / 1e6, n, s / t }'
  done
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  unset best
done
