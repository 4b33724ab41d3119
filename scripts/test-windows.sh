#!/usr/bin/env bash
# The Windows back end under Wine: cross-builds corvell-headless.exe, corvell-cli.exe and the
# GoogleTest suite corvell_tests.exe (scripts/build-windows.sh, into build/windows), then, in a
# private, throwaway WINEPREFIX with no display, runs the suite once (drive D: mapped onto another
# file system for the cross-volume cases; the suite drives the runner itself: the whole clean-up,
# the key in Credential Manager, the model service over WinHTTP) and then corvell-cli.exe on a
# fixture in the prefix's profile holding a Unix link, which Wine shows as a reparse point: its
# scan --json is the runner's answer, and clean --yes moves what it found into the quarantine and
# never touches what the link points to. Exits non-zero when a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver"; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

scripts/build-windows.sh --target corvell-headless corvell-cli corvell_tests
exe="$PWD/build/windows/corvell-headless.exe"
cli="$PWD/build/windows/src/host/cli/corvell-cli.exe"
tests_exe="$PWD/build/windows/corvell_tests.exe"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvell-wine-backend.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A second drive on another file system (/dev/shm is a tmpfs): renames onto it must fail.
other_volume=$(mktemp -d /dev/shm/corvell-wine-volume.XXXXXX)
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$other_volume"
}
trap cleanup EXIT
# One wineserver for the whole run, detached from this script's pipes (a server that inherits
# them keeps a reader waiting for ever).
setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
# The prefix's first start has failed now and then on a loaded machine before anything ran;
# a second try starts from the same prefix.
"$wine" wineboot --init </dev/null >/dev/null 2>&1 ||
  { sleep 2; "$wine" wineboot --init </dev/null >/dev/null 2>&1; }
ln -s "$other_volume" "$WINEPREFIX/dosdevices/d:"

# A node_modules holding a folder link (as npm makes for linked packages): only the host can
# make the link, so it is planted here for the GoogleTest that purges it.
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public | head -1)
link_fixture="$WINEPREFIX/drive_c/users/$user/link-fixture"
mkdir -p "$link_fixture/proj/node_modules/pkg" "$link_fixture/outside/inner"
echo '{}' >"$link_fixture/proj/package.json"
echo 'module.exports = 1;' >"$link_fixture/proj/node_modules/pkg/index.js"
echo 'kept' >"$link_fixture/outside/keep.js"
echo 'kept' >"$link_fixture/outside/inner/deep.js"
ln -s ../../outside "$link_fixture/proj/node_modules/linked"

failures=0
echo "  running corvell_tests.exe under Wine"
if CORVELL_TEST_OTHER_VOLUME='D:\' CORVELL_TEST_LINK_FIXTURE="C:\\users\\$user\\link-fixture" timeout 600 "$wine" "$tests_exe" --gtest_brief=1 </dev/null; then
  echo "  ok: GoogleTest suite"
else
  echo "  FAILED: GoogleTest suite"
  failures=$((failures + 1))
fi


# Sends one request to the runner, prints the answer line (events left out).
ask() { printf '%s\n' "$1" | timeout 120 "$wine" "$exe" 2>/dev/null | grep -v '^{"event"' || true; }
expect() {  # expect <name> <answer> <text the answer must hold>
  if [[ $2 == *"$3"* ]]; then
    echo "  ok: $1"
  else
    echo "  FAILED: $1: expected $3 in: $2"
    failures=$((failures + 1))
  fi
}

# The command line on a fixture: the same answer as the runner's, then a clean-up. The link to a
# folder outside (a reparse point to the program) is never entered, measured or moved.
cli_fixture="$WINEPREFIX/drive_c/users/$user/cli-fixture"
mkdir -p "$cli_fixture/app/node_modules/dep" "$cli_fixture/tool/target/release" "$cli_fixture/outside"
head -c 100 /dev/zero >"$cli_fixture/outside/keep"
ln -s "$cli_fixture/outside" "$cli_fixture/app/link-out"
echo '{}' >"$cli_fixture/app/package.json"
head -c 7000 /dev/zero >"$cli_fixture/app/node_modules/dep/index.js"
echo '[package]' >"$cli_fixture/tool/Cargo.toml"
head -c 2000 /dev/zero >"$cli_fixture/tool/target/release/tool.exe"
runner_answer=$(ask "{\"id\":30,\"command\":\"scan_artifacts\",\"args\":{\"request\":{\"paths\":[\"C:\\\\users\\\\$user\\\\cli-fixture\"]}}}")
cli_answer=$(timeout 120 "$wine" "$cli" scan --json "C:\\users\\$user\\cli-fixture" </dev/null 2>/dev/null || true)
same_report() {  # the runner's answer line and the CLI's document hold the same report
  node -e 'const runner = JSON.parse(process.argv[1]).result, cli = JSON.parse(process.argv[2]);
    delete runner.durationMs; delete cli.durationMs;
    process.exit(runner.artifacts.length > 0 && JSON.stringify(runner) === JSON.stringify(cli) ? 0 : 1);' \
    "$1" "$2" 2>/dev/null
}
if same_report "$runner_answer" "$cli_answer"; then
  echo "  ok: corvell-cli.exe scan --json is the runner's answer"
else
  echo "  FAILED: corvell-cli.exe scan --json differs from the runner's answer:"
  echo "    runner: $runner_answer"
  echo "    cli:    $cli_answer"
  failures=$((failures + 1))
fi
answer=$(timeout 120 "$wine" "$cli" clean --yes --json "C:\\users\\$user\\cli-fixture" </dev/null 2>/dev/null || true)
expect "corvell-cli.exe clean --yes" "$answer" '"succeeded":2,"failed":0,"reclaimedBytes":9000'
[[ ! -e $cli_fixture/app/node_modules && ! -e $cli_fixture/tool/target ]] ||
  { echo "  FAILED: clean --yes left the findings in place"; failures=$((failures + 1)); }
[[ -f $cli_fixture/outside/keep && -L $cli_fixture/app/link-out ]] ||
  { echo "  FAILED: the link or its target was touched"; failures=$((failures + 1)); }
answer=$(timeout 120 "$wine" "$cli" quarantine --json </dev/null 2>/dev/null || true)
expect "corvell-cli.exe quarantine lists them" "$answer" '"name":"node_modules"'

if ((failures > 0)); then
  echo "test-windows: $failures check(s) failed"
  exit 1
fi
echo "test-windows: all checks passed"
