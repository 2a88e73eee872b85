#!/bin/sh
# The load and fault suite on demand: builds Tovrel.dll, the substitute host
# and the suite (win32 preset), then runs the suite under Wine and prints its
# figures (messages handled per second, faults injected and survived, bad
# inputs tried, handles, threads and memory before and after the cycles).
#
#   tools/load.sh           the short form, as the test command runs it (a few minutes)
#   tools/load.sh --long    the long form: ten thousand groups and users broadcast
#                           to in both modes, 2000 load cycles, 10000 broadcasts in
#                           a row, 8 host threads of 12500 messages (about half an hour)
#   tools/load.sh [--long] --gtest_filter=...   one part of it
set -eu
cd "$(dirname "$0")/.."

long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
fi

tools/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Tovrel tovrel-host load_test

build=$(pwd)/build/win32
prefix=$build/wineprefix
export TOVREL_DLL="$build/bin/Tovrel.dll"
export TOVREL_HOST="$build/bin/tovrel-host.exe"
export TOVREL_CORPUS="$(pwd)/../shared/corpus"
export TOVREL_LOAD_LONG=$long

tools/wine/run.sh --start "$prefix"
status=0
tools/wine/run.sh "$prefix" "$build/tests/win32/load/load_test.exe" "$@" || status=$?
tools/wine/run.sh --stop "$prefix"
exit $status
