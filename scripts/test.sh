#!/usr/bin/env bash
# Builds everything and runs every test: unit, sanitizer-free differential, browser, end-to-end
# under Xvfb, and the Windows executable's checks under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# The Windows executable first: the Linux test suite checks it.
if [[ -f cmake/mingw-w64-x86_64.cmake ]]; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$jobs"
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
