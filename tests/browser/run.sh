#!/usr/bin/env bash
# Runs the browser tests against the given test host program; installs the npm packages first.
set -euo pipefail
host=$(realpath "$1")
cd "$(dirname "$0")"
../support/npm_ci_if_changed.sh
ZORVIK_PAGE_SCRIPT_HOST=$host exec timeout 160 node --test --test-reporter=spec page_scripts.test.mjs
