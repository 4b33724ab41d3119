#!/usr/bin/env bash
# Sets up what is missing, builds everything from nothing and runs every test suite.
# Exits non-zero when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
summary=()
# Each summary line ends with the seconds its stage took (from the stage's heading to its result).
stage_started=$SECONDS
stage() {
  echo "== $1 =="
  stage_started=$SECONDS
}
record() {
  summary+=("$1 ($((SECONDS - stage_started)) s)")
}

stage "setup"
scripts/setup.sh || exit 1
record "setup: done"

stage "back end: configure and build (clean)"
rm -rf build/ci
# The desktop app embeds the built page, so the page is built first.
if scripts/build-ui.sh && cmake --preset ci >/dev/null && cmake --build --preset ci; then
  record "back end build: done"
  stage "back end: tests"
  if scripts/with-test-keyring.sh ctest --preset ci -j"$(nproc)" --timeout 300 | tee build/ci/ctest.log; then
    record "back end: $(grep -E 'tests passed' build/ci/ctest.log | tail -1)"
  else
    record "back end: $(grep -E 'tests passed' build/ci/ctest.log | tail -1)"
    failed+=("back end tests")
  fi
else
  failed+=("back end build")
  record "back end: build failed"
fi

# Packages the ci build just tested (no second build), then installs and purges the package.
stage "Linux package"
if scripts/test-package.sh; then
  record "Linux package: passed"
else
  failed+=("Linux package")
  record "Linux package: failed"
fi

stage "Windows back end under Wine"
if scripts/test-windows.sh; then
  record "Windows back end under Wine: passed"
else
  failed+=("Windows back end under Wine")
  record "Windows back end under Wine: failed"
fi

stage "Windows app under Wine"
# One build serves this stage and the next: the app, its installer and the tests' stand-in
# WebView2 loader.
windows_app_built=false
if scripts/build-windows.sh --target corvell-installer corvell-webview2-standin corvell-running-stand-in \
  corvell-window-probe; then
  windows_app_built=true
fi
if $windows_app_built && scripts/test-windows-app.sh; then
  record "Windows app under Wine: passed"
else
  failed+=("Windows app under Wine")
  record "Windows app under Wine: failed"
fi

stage "Windows app end to end under Wine"
if $windows_app_built && scripts/test-windows-e2e.sh; then
  record "Windows app end to end under Wine: passed"
else
  failed+=("Windows app end to end under Wine")
  record "Windows app end to end under Wine: failed"
fi

# One Clang build with AddressSanitizer and UndefinedBehaviorSanitizer serves both stages below.
stage "back end under sanitizers"
rm -rf build/sanitize
if scripts/test-sanitize.sh; then
  record "back end under sanitizers: passed"
else
  failed+=("back end under sanitizers")
  record "back end under sanitizers: failed"
fi

stage "fuzzing"
if scripts/test-fuzz.sh; then
  record "fuzzing: passed"
else
  failed+=("fuzzing")
  record "fuzzing: failed"
fi

stage "page"
if scripts/test-ui.sh; then
  record "page: passed"
else
  failed+=("page")
  record "page: failed"
fi

stage "desktop app end to end"
if scripts/test-e2e.sh; then
  record "desktop app end to end: passed"
else
  failed+=("desktop app end to end")
  record "desktop app end to end: failed"
fi

echo
echo "== summary =="
printf '  %s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all suites passed in $SECONDS s"
