#!/bin/sh
# The README's second command: installs what is missing, then builds and runs
# every test of both builds (native, native under ASan+UBSan, native under
# valgrind's memcheck, Windows under Wine), the release package (built twice
# and compared, then tried as an operator would), the bounded fuzz runs and a
# short benchmark pass. Every stage runs; the exit status is non-zero when any
# failed.
#
#   TOVREL_FUZZ_SECONDS  seconds per fuzz target (default 60)
#   TOVREL_STAGES        stages to run (default "format native asan tsan valgrind win32 package fuzz bench")
set -u
cd "$(dirname "$0")/.."

tools/setup.sh || exit 1

stages=${TOVREL_STAGES:-"format native asan tsan valgrind win32 package fuzz bench"}
failed=""

stage() {
  name=$1; shift
  echo "==> $name"
  start=$(date +%s)
  if "$@"; then
    echo "==> $name passed ($(( $(date +%s) - start )) s)"
  else
    echo "==> $name FAILED ($(( $(date +%s) - start )) s)"
    failed="$failed $name"
  fi
}

build_and_test() {
  preset=$1
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" && ctest --preset "$preset"
}

for s in $stages; do
  case "$s" in
    native) stage native build_and_test native ;;
    asan) stage native-asan build_and_test native-asan ;;
    tsan) stage native-tsan sh -c 'cmake --preset native-tsan >/dev/null && cmake --build --preset native-tsan --target json_test && build/native-tsan/tests/unit/json_test --gtest_brief=1 --gtest_filter="JsonThreads.*:JsonDocumentHandles.CopiesOnManyThreads*:JsonAccess.ManyReaders*:JsonSerializer.TextsWrittenOnManyThreads*"' ;;
    valgrind) stage valgrind sh -c 'cmake --preset native >/dev/null && cmake --build --preset native && tools/valgrind.sh build/native' ;;
    win32) stage win32 build_and_test win32 ;;
    format) stage format tools/format.sh --check ;;
    package) stage package sh -c 'tools/package.sh --verify && tools/package.sh --check' ;;
    fuzz) stage fuzz sh -c 'cmake --preset fuzz >/dev/null && cmake --build --preset fuzz && tests/fuzz/run.sh build/fuzz "${TOVREL_FUZZ_SECONDS:-60}"' ;;
    bench) stage bench sh -c 'cmake --preset native >/dev/null && cmake --build --preset native && bench/run.sh --quick' ;;
    *) echo "unknown stage $s"; failed="$failed $s" ;;
  esac
done

if [ -n "$failed" ]; then
  echo "FAILED:$failed"
  exit 1
fi
echo "all stages passed"
