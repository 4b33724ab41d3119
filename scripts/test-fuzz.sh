#!/usr/bin/env bash
# Runs each fuzz target of tests/fuzz for a bounded time, starting from its committed seed
# corpus. Needs the build of scripts/test-sanitize.sh (build/sanitize); builds what is missing.
# Inputs the fuzzer finds stay in a scratch folder; a crash is saved as
# build/sanitize/fuzz-crashes/<target>-<kind>-<hash> and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${CORVELL_FUZZ_SECONDS:-25}"
targets=(request_decoder record_reader settings_reader model_answer)

if [[ ! -f build/sanitize/build.ninja ]]; then
  cmake --preset sanitize >/dev/null
fi
cmake --build --preset sanitize --target corvell_fuzzers

crashes=build/sanitize/fuzz-crashes
mkdir -p "$crashes"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  echo "== fuzz ${target} (${seconds} s)"
  mkdir -p "$scratch/$target"
  status=0
  build/sanitize/fuzz-"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/${target}-" \
    "$scratch/$target" "tests/fuzz/corpus/$target" >"$scratch/$target.log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/$target.log" || true
  if ((status != 0)); then
    tail -n 60 "$scratch/$target.log"
    failed+=("$target")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "test-fuzz: failed: ${failed[*]} (inputs in $crashes)" >&2
  exit 1
fi
echo "test-fuzz: every target ran ${seconds} s without a finding"
