#!/usr/bin/env bash
# Runs the browser tests against the given test host program; installs the npm packages first.
set -euo pipefail
host=$(realpath "$1")
cd "$(dirname "$0")"
if ! cmp -s package-lock.json node_modules/.installed-lock.json; then
  npm ci --no-audit --no-fund --loglevel=error >&2
  cp package-lock.json node_modules/.installed-lock.json
fi
ZORVIK_PAGE_SCRIPT_HOST=$host exec timeout 160 node --test --test-reporter=spec page_scripts.test.mjs
