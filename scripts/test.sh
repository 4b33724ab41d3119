#!/usr/bin/env bash
# Sets up what is missing, builds everything from nothing and runs every test suite.
# Exits non-zero when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1

failed=()
summary=()

echo "== back end: configure and build (clean) =="
rm -rf build/ci
# The desktop app embeds the built page, so the page is built first.
if scripts/build-ui.sh && cmake --preset ci >/dev/null && cmake --build --preset ci; then
  echo "== back end: tests =="
  if scripts/with-test-keyring.sh ctest --preset ci -j"$(nproc)" --timeout 300 | tee build/ci/ctest.log; then
    summary+=("back end: $(grep -E 'tests passed' build/ci/ctest.log | tail -1)")
  else
    summary+=("back end: $(grep -E 'tests passed' build/ci/ctest.log | tail -1)")
    failed+=("back end tests")
  fi
else
  failed+=("back end build")
  summary+=("back end: build failed")
fi

# Packages the ci build just tested (no second build), then installs and purges the package.
echo "== Linux package =="
if scripts/test-package.sh; then
  summary+=("Linux package: passed")
else
  failed+=("Linux package")
  summary+=("Linux package: failed")
fi

echo "== Windows back end under Wine =="
if scripts/test-windows.sh; then
  summary+=("Windows back end under Wine: passed")
else
  failed+=("Windows back end under Wine")
  summary+=("Windows back end under Wine: failed")
fi

echo "== Windows app under Wine =="
# One build serves this stage and the next: the app, its installer and the tests' stand-in
# WebView2 loader.
windows_app_built=false
if scripts/build-windows.sh --target corvell-installer corvell-webview2-standin corvell-running-stand-in \
  corvell-window-probe; then
  windows_app_built=true
fi
if $windows_app_built && scripts/test-windows-app.sh; then
  summary+=("Windows app under Wine: passed")
else
  failed+=("Windows app under Wine")
  summary+=("Windows app under Wine: failed")
fi

echo "== Windows app end to end under Wine =="
started=$SECONDS
if $windows_app_built && scripts/test-windows-e2e.sh; then
  summary+=("Windows app end to end under Wine: passed in $((SECONDS - started)) s")
else
  failed+=("Windows app end to end under Wine")
  summary+=("Windows app end to end under Wine: failed")
fi

# One Clang build with AddressSanitizer and UndefinedBehaviorSanitizer serves both stages below.
echo "== back end under sanitizers =="
rm -rf build/sanitize
if scripts/test-sanitize.sh; then
  summary+=("back end under sanitizers: passed")
else
  failed+=("back end under sanitizers")
  summary+=("back end under sanitizers: failed")
fi

echo "== fuzzing =="
if scripts/test-fuzz.sh; then
  summary+=("fuzzing: passed")
else
  failed+=("fuzzing")
  summary+=("fuzzing: failed")
fi

echo "== page =="
if scripts/test-ui.sh; then
  summary+=("page: passed")
else
  failed+=("page")
  summary+=("page: failed")
fi

echo "== desktop app end to end =="
if scripts/test-e2e.sh; then
  summary+=("desktop app end to end: passed")
else
  failed+=("desktop app end to end")
  summary+=("desktop app end to end: failed")
fi

echo
echo "== summary =="
printf '  %s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
