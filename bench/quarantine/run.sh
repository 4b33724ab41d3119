#!/usr/bin/env bash
# Quarantine benchmark: builds a synthetic developer tree once, then in each round copies it
# (untimed, flushed) and runs corvell-quarantine-bench on the copy: the scan of the tree, moving
# every finding into the quarantine, restoring them all, and purging them all after moving them
# in again, against `rm -rf` of a copy of the same quarantined content. Rounds alternate whether
# `rm -rf` runs before or after the purge; each measure's best round counts. Prints the times,
# the ratios and the machine's load.
#
#   bench/quarantine/run.sh [entries]    default: 100000
#   BUILD=build/release (default)        folder of an optimised build
#   BENCH_DIR=/some/folder               where the trees go (default: a new temporary folder)
#   ROUNDS=3                             rounds
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build/release}
ROUNDS=${ROUNDS:-3}
size=${1:-100000}
if [[ ! -x $BUILD/bench/corvell-quarantine-bench || ! -x $BUILD/bench/corvell-scan-bench ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell-quarantine-bench corvell-scan-bench >/dev/null
fi
work=${BENCH_DIR:-$(mktemp -d)}
trap '[[ -z ${BENCH_DIR:-} ]] && rm -rf "$work"' EXIT

base=$work/tree-$size
[[ -d $base ]] || "$BUILD/bench/corvell-scan-bench" generate "$base" "$size"
echo "machine: $(nproc) cores, $(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A best=()
for ((round = 0; round < ROUNDS; round++)); do
  tree=$work/round
  rm -rf "$tree" "$tree-quarantine" "$tree-quarantine-copy"
  cp -a "$base" "$tree" && sync
  order=()
  ((round % 2)) && order=(--rm-first)
  out=$("$BUILD/bench/corvell-quarantine-bench" "$tree" "${order[@]}")
  ((round == 0)) && grep '^findings' <<<"$out"
  read -r _ _ scan _ quarantine _ restore _ cleanup _ purge _ rm < <(grep '^times' <<<"$out")
  echo "round $((round + 1)): scan $scan quarantine $quarantine restore $restore" \
    "(clean-up after it $cleanup) purge $purge rm -rf $rm (load $(cut -d' ' -f1 /proc/loadavg))"
  for name in scan quarantine restore cleanup purge rm; do
    value=${!name}
    if [[ -z ${best[$name]:-} ]] || awk -v a="$value" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then
      best[$name]=$value
    fi
  done
  rm -rf "$tree"
done

echo "== best of $ROUNDS alternating rounds, tree of $size entries"
awk -v s="${best[scan]}" -v q="${best[quarantine]}" -v r="${best[restore]}" \
  -v c="${best[cleanup]}" -v p="${best[purge]}" -v m="${best[rm]}" 'BEGIN {
    printf "scan %.3f s; quarantine all %.3f s (x%.2f of the scan, target <= 0.6)\n", s, q, q / s
    printf "restore all %.3f s until the answer (x%.2f of the scan, target <= 0.2)\n", r, r / s
    printf "  then the clean-up of the emptied item folders %.3f s\n", c
    printf "purge all %.3f s; rm -rf of a copy %.3f s (x%.2f, target <= 1.1)\n", p, m, p / m
  }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
