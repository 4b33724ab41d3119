#!/usr/bin/env bash
# Builds the page into ui/dist (the app embeds it at build time); installs the npm packages first
# when they are missing.
set -euo pipefail
cd "$(dirname "$0")/../ui"
if [[ ! -d node_modules ]]; then
  npm ci --no-audit --no-fund
fi
npm run --silent build
