#!/usr/bin/env bash
# Compares URL patterns with urlpattern-polyfill; installs it first.
# usage: run.sh URL_PATTERN_DUMP
set -euo pipefail
dump=$(realpath "$1")
cd "$(dirname "$0")"
../../../support/npm_ci_if_changed.sh
exec node compare.mjs "$dump" corpus.jsonl known_differences.jsonl
