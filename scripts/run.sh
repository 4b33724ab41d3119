#!/usr/bin/env bash
# Sets up what is missing, builds and runs the app. Until the desktop window lands this starts the
# headless runner, which speaks the command surface on standard input and output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release

echo "corvell-headless: one JSON request per line, e.g. {\"id\":1,\"command\":\"list_quarantine\"}" >&2
exec build/release/corvell-headless
