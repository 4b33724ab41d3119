#!/usr/bin/env bash
# The Windows back end under Wine: cross-builds corvell-headless.exe and the GoogleTest suite
# corvell_tests.exe (scripts/build-windows.sh, into build/windows), then, in a private, throwaway
# WINEPREFIX with no display, runs the suite once (drive D: mapped onto another file system for
# the cross-volume cases) and drives the runner over standard input and output: scan of a
# fixture in the prefix's profile (known folders point there), quarantine, list, restore,
# quarantine again, purge, the API key saved in and read back from Credential Manager, and the
# model service's answers and failures; then corvell-cli.exe on a fixture: its scan --json is the
# runner's answer and clean --yes moves what it found into the quarantine. Exits non-zero when a
# check fails.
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

fixture="$WINEPREFIX/drive_c/users/$user/fixture"
mkdir -p "$fixture/web/node_modules/pkg" "$fixture/rust/target/debug" "$fixture/outside"
echo '{}' >"$fixture/web/package.json"
head -c 5000 /dev/zero >"$fixture/web/node_modules/pkg/index.js"
echo '[package]' >"$fixture/rust/Cargo.toml"
head -c 3000 /dev/zero >"$fixture/rust/target/debug/app"
head -c 100 /dev/zero >"$fixture/outside/keep"
ln -s "$fixture/outside" "$fixture/web/link-out"  # a link to a folder outside: never entered
win_fixture="C:\\\\users\\\\$user\\\\fixture"

# Sends one request, prints the answer line (events left out).
ask() { printf '%s\n' "$1" | timeout 120 "$wine" "$exe" 2>/dev/null | grep -v '^{"event"' || true; }
expect() {  # expect <name> <answer> <text the answer must hold>
  if [[ $2 == *"$3"* ]]; then
    echo "  ok: $1"
  else
    echo "  FAILED: $1: expected $3 in: $2"
    failures=$((failures + 1))
  fi
}

answer=$(ask '{"id":1,"command":"list_quarantine"}')
expect "empty quarantine" "$answer" '{"id":1,"ok":true,"result":[]}'

answer=$(ask "{\"id\":2,\"command\":\"scan_artifacts\",\"args\":{\"request\":{\"paths\":[\"$win_fixture\"]}}}")
expect "scan finds node_modules" "$answer" '\\fixture\\web\\node_modules","category":"dependencies"'
expect "scan finds target" "$answer" '\\fixture\\rust\\target","category":"build"'
expect "scan total" "$answer" '"totalSizeBytes":8000'
expect "scan without warnings" "$answer" '"warnings":[]'
# Occupied bytes come from the listing: the files' blocks (Wine gives folders none).
occupied=$(find "$fixture/web/node_modules" "$fixture/rust/target" -type f -printf '%b\n' |
  awk '{ blocks += $1 } END { print blocks * 512 }')
expect "occupied bytes from the listing" "$answer" "\"totalAllocatedBytes\":$occupied"

node_modules="$win_fixture\\\\web\\\\node_modules"
answer=$(ask "{\"id\":3,\"command\":\"quarantine_items\",\"args\":{\"request\":{\"paths\":[\"$node_modules\"]}}}")
expect "quarantine" "$answer" '"succeeded":1,"failed":0,"reclaimedBytes":5000'
[[ ! -e $fixture/web/node_modules ]] || { echo "  FAILED: node_modules still in place"; failures=$((failures + 1)); }

answer=$(ask '{"id":4,"command":"list_quarantine"}')
expect "list" "$answer" '"name":"node_modules"'
id=$(grep -o '"id":"[0-9a-f-]*"' <<<"$answer" | head -1 | cut -d'"' -f4)
answer=$(ask "{\"id\":5,\"command\":\"restore_items\",\"args\":{\"request\":{\"ids\":[\"$id\"]}}}")
expect "restore" "$answer" '"succeeded":1'
[[ -f $fixture/web/node_modules/pkg/index.js ]] || { echo "  FAILED: not restored"; failures=$((failures + 1)); }

ask "{\"id\":6,\"command\":\"quarantine_items\",\"args\":{\"request\":{\"paths\":[\"$node_modules\"]}}}" >/dev/null
id=$(ask '{"id":7,"command":"list_quarantine"}' | grep -o '"id":"[0-9a-f-]*"' | head -1 | cut -d'"' -f4)
answer=$(ask "{\"id\":8,\"command\":\"purge_items\",\"args\":{\"request\":{\"ids\":[\"$id\"]}}}")
expect "purge" "$answer" '"succeeded":1,"failed":0,"reclaimedBytes":5000'
expect "empty after purge" "$(ask '{"id":9,"command":"list_quarantine"}')" '"result":[]'
[[ -f $fixture/outside/keep ]] || { echo "  FAILED: the link's target was touched"; failures=$((failures + 1)); }

answer=$(ask '{"id":10,"command":"save_settings","args":{"request":{"llmBaseUrl":"http://127.0.0.1:9/v1","llmModel":"m","customPaths":[],"retentionDays":30,"apiKey":"sk-wine-test","clearApiKey":false}}}')
expect "key saved in Credential Manager" "$answer" '"hasApiKey":true'
expect "key read back" "$(ask '{"id":11,"command":"get_settings"}')" '"hasApiKey":true'
answer=$(ask '{"id":12,"command":"test_ai_connection"}')
expect "unreachable service" "$answer" '"error":"无法连接模型服务：'
[[ $answer != *sk-wine-test* ]] || { echo "  FAILED: the key appears in an answer"; failures=$((failures + 1)); }

# WinHTTP against real servers on 127.0.0.1: one that answers (the key goes along as a bearer
# token) and one that accepts and never answers (the time limit ends the call).
coproc SERVICE { exec node scripts/fake-model-service.mjs; }
read -r answering_port silent_port <&"${SERVICE[0]}"
settings() { echo "{\"id\":$1,\"command\":\"save_settings\",\"args\":{\"request\":{\"llmBaseUrl\":\"http://127.0.0.1:$2/v1\",\"llmModel\":\"m\",\"customPaths\":[],\"retentionDays\":30,\"apiKey\":null,\"clearApiKey\":false}}}"; }
ask "$(settings 20 "$answering_port")" >/dev/null
expect "answering service" "$(ask '{"id":21,"command":"test_ai_connection"}')" '连接正常：fake model here'
ask "$(settings 22 "$silent_port")" >/dev/null
started=$SECONDS
answer=$(ask '{"id":23,"command":"test_ai_connection"}')
expect "silent service ends at the time limit" "$answer" '"error":"无法连接模型服务：Timeout was reached"'
echo "  (the silent service was given up after $((SECONDS - started)) s)"
kill "$SERVICE_PID" 2>/dev/null || true
answer=$(ask '{"id":13,"command":"save_settings","args":{"request":{"llmBaseUrl":"http://127.0.0.1:9/v1","llmModel":"m","customPaths":[],"retentionDays":30,"apiKey":null,"clearApiKey":true}}}')
expect "key deleted" "$answer" '"hasApiKey":false'

# The command line on a fixture of its own: the same answer as the runner's, then a clean-up.
cli_fixture="$WINEPREFIX/drive_c/users/$user/cli-fixture"
mkdir -p "$cli_fixture/app/node_modules/dep" "$cli_fixture/tool/target/release"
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
answer=$(timeout 120 "$wine" "$cli" quarantine --json </dev/null 2>/dev/null || true)
expect "corvell-cli.exe quarantine lists them" "$answer" '"name":"node_modules"'

answer=$(ask '{"id":14,"command":"get_system_snapshot"}')
expect "snapshot of the system drive" "$answer" '"driveName":"C:\\'

if ((failures > 0)); then
  echo "test-windows: $failures check(s) failed"
  exit 1
fi
echo "test-windows: all checks passed"
