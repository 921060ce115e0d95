#!/usr/bin/env bash
# Builds everything and runs every test: unit, differential, browser, end-to-end under Xvfb, and the
# Windows executable's checks under wine; then the portable core's tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails the run. Every build
# compiles through ccache.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# The Windows build first: the Linux test suite checks its programs (and rebuilds it when stale).
if [[ -f cmake/mingw-w64-x86_64.cmake ]]; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$jobs"
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
# Most tests spend their time waiting on wine, an X server or a browser: twice as many as there are
# cores keep the machine busy.
ctest --preset default -j $((2 * jobs))

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target core_tests
ctest --preset asan -L core -j "$jobs"
