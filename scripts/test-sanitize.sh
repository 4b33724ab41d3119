#!/usr/bin/env bash
# The back-end test suite once more, built by Clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset `sanitize`, build/sanitize), inside the throwaway keyring of
# scripts/with-test-keyring.sh. The same build holds the fuzz targets that scripts/test-fuzz.sh
# runs afterwards, so the preset builds both and each script builds only what is missing.
#
# Every sanitizer report, of a test or of a program a test starts (the headless runner), ends that
# process and is written to build/sanitize/reports/ (the test preset's ASAN_OPTIONS and
# UBSAN_OPTIONS); any report there fails the run, even when the test that started the program
# passed.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++-16 >/dev/null 2>&1; then
  echo "test-sanitize: clang++-16 not found; run scripts/setup.sh first" >&2
  exit 1
fi

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize

reports=build/sanitize/reports
rm -rf "$reports"
mkdir -p "$reports"
status=0
scripts/with-test-keyring.sh ctest --preset sanitize -j"$(nproc)" --timeout 600 || status=$?

# A report names its error ("ERROR: AddressSanitizer", "runtime error:") and ends with a
# SUMMARY line; other lines there are the runtime's notes (e.g. LeakSanitizer's "Unable to get
# registers from thread", when a thread ends while the leak check stops the process).
shopt -s nullglob
found=()
for report in "$reports"/*; do
  if grep -qE 'ERROR: |runtime error:|^SUMMARY: ' "$report"; then found+=("$report"); fi
done
if ((${#found[@]} > 0)); then
  for report in "${found[@]}"; do
    echo "== $report"
    head -n 80 "$report"
  done
  echo "test-sanitize: ${#found[@]} sanitizer report(s) in $reports" >&2
  exit 1
fi
if ((status != 0)); then
  echo "test-sanitize: tests failed" >&2
  exit "$status"
fi
echo "test-sanitize: the whole suite passed under AddressSanitizer and UndefinedBehaviorSanitizer"
