#!/usr/bin/env bash
# Front-end checks: clean install, type check, unit and component tests,
# production build, and the browser tests in the system's Chromium.
set -euo pipefail

cd "$(dirname "$0")/../ui"

export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
CHROMIUM="${CORVELL_CHROMIUM:-/usr/bin/chromium}"
if [[ ! -x "$CHROMIUM" ]]; then
  echo "test-ui: Chromium not found at $CHROMIUM; install Debian's chromium package (and fonts-noto-cjk) first" >&2
  exit 1
fi

echo "== npm ci"
npm ci --no-audit --no-fund

echo "== type check"
npm run --silent typecheck
echo "type check passed"

echo "== unit and component tests"
npx vitest run

echo "== build"
npm run build
js=$(find dist/assets -name '*.js' | wc -l)
css=$(find dist/assets -name '*.css' | wc -l)
if [[ ! -f dist/index.html || "$js" -ne 1 || "$css" -ne 1 || ! -f dist/favicon.svg || ! -f dist/brand-mark.svg ]]; then
  echo "test-ui: dist must hold index.html, one script, one style sheet and the two SVG images (found $js scripts, $css style sheets)" >&2
  ls -R dist >&2
  exit 1
fi
echo "build output: index.html, 1 script, 1 style sheet, favicon.svg, brand-mark.svg"

echo "== browser tests"
CORVELL_CHROMIUM="$CHROMIUM" node --test tests/browser/
