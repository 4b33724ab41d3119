#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build/windows/ (nothing needs a Windows
# machine). Extra arguments go to `cmake --build`, e.g. `--target corvell-headless`.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows "$@"
