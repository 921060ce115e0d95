#!/bin/sh
# Brings the Windows cross build up to date, so that no test runs a stale program of it: a build
# that fails fails this test, and CTest then runs none of the tests that need it. Exit status 77
# (skipped) when there is no such build at all.
#   windows_build.sh <mingw build folder>
set -eu
if [ ! -f "$1/CMakeCache.txt" ]; then
  echo "the Windows build is not set up in $1: run cmake --preset mingw"
  exit 77
fi
exec cmake --build "$1"
