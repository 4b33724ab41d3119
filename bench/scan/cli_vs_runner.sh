#!/usr/bin/env bash
# The command line's scan against the headless runner's on the same tree, in the same run:
# `corvell-cli scan --json TREE` and the runner answering scan_artifacts for TREE (both write the
# whole answer; it goes to /dev/null). The two take turns for ROUNDS rounds, in an order swapped
# from round to round, and each one's best round counts. Prints both times, peak resident memory
# and the ratio CLI / runner (target: at most 1.05).
#
#   bench/scan/cli_vs_runner.sh [entries]   default: 1000000
#   BUILD=build/release (default)           folder of an optimised build
#   BENCH_DIR=/some/folder                  where the tree goes (default: a new temporary folder)
#   ROUNDS=5
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build/release}
ROUNDS=${ROUNDS:-5}
size=${1:-1000000}
if [[ ! -x $BUILD/corvell-headless || ! -x $BUILD/src/host/cli/corvell-cli ||
  ! -x $BUILD/bench/corvell-scan-bench ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell-headless corvell-cli corvell-scan-bench >/dev/null
fi
work=${BENCH_DIR:-$(mktemp -d)}
trap '[[ -z ${BENCH_DIR:-} ]] && rm -rf "$work"' EXIT
tree=$work/tree-$size
[[ -d $tree ]] || "$BUILD/bench/corvell-scan-bench" generate "$tree" "$size"
folders=(env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
  TEMP="$tree/tmp")

run_one() {  # run_one <runner|cli>: one scan, timed into $work/<name>-time
  case $1 in
    runner)
      printf '{"id":1,"command":"scan_artifacts","args":{"request":{"paths":["%s"]}}}\n' "$tree" |
        "${folders[@]}" /usr/bin/time -f '%e %M' -o "$work/runner-time" "$BUILD/corvell-headless"
      ;;
    cli)
      "${folders[@]}" /usr/bin/time -f '%e %M' -o "$work/cli-time" \
        "$BUILD/src/host/cli/corvell-cli" scan --json "$tree" </dev/null
      ;;
  esac
}

echo "machine: $(nproc) cores, $(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run_one runner >/dev/null 2>&1
run_one cli >/dev/null 2>&1  # warm cache
declare -A best=() peak=()
for ((round = 0; round < ROUNDS; round++)); do
  order=(runner cli)
  ((round % 2)) && order=(cli runner)
  for name in "${order[@]}"; do
    start=$(date +%s%N)
    run_one "$name" >/dev/null 2>&1
    took=$((($(date +%s%N) - start) / 1000))
    if [[ -z ${best[$name]:-} || $took -lt ${best[$name]} ]]; then
      best[$name]=$took
      peak[$name]=$(awk '{ printf "%.1f", $2 / 1024 }' "$work/$name-time")
    fi
  done
done
entries=$(find "$tree" | wc -l)
echo "== tree of $entries entries ($tree), best of $ROUNDS alternating rounds"
awk -v r="${best[runner]}" -v c="${best[cli]}" -v pr="${peak[runner]}" -v pc="${peak[cli]}" 'BEGIN {
  printf "runner scan_artifacts   %7.3f s, peak resident %s MiB\n", r / 1e6, pr
  printf "corvell-cli scan --json %7.3f s, peak resident %s MiB\n", c / 1e6, pc
  printf "cli / runner: %.3f (target <= 1.05)\n", c / r
}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
