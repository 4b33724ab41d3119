#!/usr/bin/env bash
# Runs a command inside a private session bus with a throwaway, unlocked gnome-keyring, so that
# tests use a real Secret Service without ever touching the user's own keyring.
#   scripts/with-test-keyring.sh ctest --test-dir build/debug
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi
for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (run scripts/setup.sh)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvell-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# The keyring lives under the scratch folder only.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime"

# Inside the private bus: start the daemon with a login keyring unlocked by a throwaway
# password (it becomes the default collection), wait for the bus name, run the command.
dbus-run-session -- bash -c '
  set -u
  printf %s corvell-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"; then
      exec "$@"
    fi
    sleep 0.1
  done
  echo "with-test-keyring: the Secret Service did not start" >&2
  exit 1
' with-test-keyring "$@"
