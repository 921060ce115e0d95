#!/usr/bin/env bash
# Compares URL patterns with urlpattern-polyfill; installs it first.
# usage: run.sh URL_PATTERN_DUMP
set -euo pipefail
dump=$(realpath "$1")
cd "$(dirname "$0")"
if ! cmp -s package-lock.json node_modules/.installed-lock.json; then
  npm ci --no-audit --no-fund --loglevel=error >&2
  cp package-lock.json node_modules/.installed-lock.json
fi
exec node compare.mjs "$dump" corpus.jsonl known_differences.jsonl
