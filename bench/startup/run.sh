#!/usr/bin/env bash
# Start-up of the headless runner: from its start to its answer to a scan of no folder, and its
# resident memory and mapped libraries at that answer (corvell-startup-bench), best of ROUNDS
# alternating rounds. With BASELINE, another build's runner takes turns with this one in the same
# rounds and the ratio is printed. Then checks that neither the runner's scan nor the command
# line's loads the network, TLS or key-store libraries (ldd and the loader's own trace).
#
#   bench/startup/run.sh
#   BUILD=build/release (default)          folder of an optimised build
#   BASELINE=other/corvell-headless        a runner to compare with (before/after)
#   ROUNDS=30
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build/release}
ROUNDS=${ROUNDS:-30}
if [[ ! -x $BUILD/corvell-headless || ! -x $BUILD/bench/corvell-startup-bench ||
  ! -x $BUILD/src/host/cli/corvell-cli ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target corvell-headless corvell-cli corvell-startup-bench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/empty"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TEMP="$work/tmp"

echo "machine: $(nproc) cores, $(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
request='{"id":1,"command":"scan_artifacts","args":{"request":{"paths":[]}}}'
"$BUILD/bench/corvell-startup-bench" "$ROUNDS" "$request" "$PWD/$BUILD/corvell-headless" \
  ${BASELINE:+"$BASELINE"}

pattern='libcurl|libssl|libcrypto|libgnutls|libkrb5|libgssapi|libldap|libsecret|libglib|libgio'
for program in "$BUILD/corvell-headless" "$BUILD/src/host/cli/corvell-cli"; do
  echo "$(basename "$program"): ldd lists $(ldd "$program" | wc -l) libraries," \
    "$(ldd "$program" | grep -cE "$pattern" || true) of them network/TLS/key store/GLib"
done
# What the loader opens while the command line scans a folder (LD_DEBUG also traces dlopen).
LD_DEBUG=files "$BUILD/src/host/cli/corvell-cli" scan --json "$HOME/empty" >/dev/null \
  2>"$work/loader.log" || true
echo "corvell-cli scan: network/TLS/key store/GLib libraries the loader opened:" \
  "$(grep -oE "file=[^ ]*($pattern)[^ ]*" "$work/loader.log" | sort -u | wc -l)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
