#!/usr/bin/env bash
# Installs the npm packages of the current folder from its package-lock.json, unless the ones
# installed were made from the same lock file.
set -euo pipefail
if ! cmp -s package-lock.json node_modules/.installed-lock.json; then
  npm ci --no-audit --no-fund --loglevel=error >&2
  cp package-lock.json node_modules/.installed-lock.json
fi
