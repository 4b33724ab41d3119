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
# One style sheet and one first script named by the page; the other scripts are the chunks it
# loads (the application, the views the first screen does not show), all served from dist.
entry=$(grep -c '<script type="module"[^>]* src="/assets/index-[^"]*\.js"' dist/index.html || true)
js=$(find dist/assets -name '*.js' | wc -l)
css=$(find dist/assets -name '*.css' | wc -l)
if [[ ! -f dist/index.html || "$entry" -ne 1 || "$js" -lt 2 || "$css" -ne 1 || ! -f dist/favicon.svg || ! -f dist/brand-mark.svg ]]; then
  echo "test-ui: dist must hold index.html naming one first script, its chunks, one style sheet and the two SVG images (found $entry first scripts, $js scripts, $css style sheets)" >&2
  ls -R dist >&2
  exit 1
fi
echo "build output: index.html, a first script and $((js - 1)) chunks, 1 style sheet, favicon.svg, brand-mark.svg"

echo "== browser tests"
CORVELL_CHROMIUM="$CHROMIUM" node --test tests/browser/
