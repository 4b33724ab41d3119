#!/usr/bin/env bash
# The back-end test suite once more, built by Clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset `sanitize`, build/sanitize). The same build holds the fuzz
# targets that scripts/test-fuzz.sh runs. Any report of a sanitizer fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++-16 >/dev/null 2>&1; then
  echo "test-sanitize: clang++-16 not found; run scripts/setup.sh first" >&2
  exit 1
fi

rm -rf build/sanitize
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
# A sanitizer report ends the process with a failure; leaks are reported too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
scripts/with-test-keyring.sh ctest --preset sanitize -j"$(nproc)" --timeout 600
