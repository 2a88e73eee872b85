#!/bin/sh
# Runs the native benchmarks of build/native (and, with --wine, the Windows
# benchmarks of build/win32 under Wine). --quick makes a short smoke pass, as
# the test command does; without it each benchmark runs to stable figures.
# --no-vector runs the Windows JSON benchmark with the library's sixteen-byte
# paths forced off (what a processor without SSE2 runs).
set -u
cd "$(dirname "$0")/.."
quick=no
wine=no
novector=
for a in "$@"; do
  case "$a" in
    --quick) quick=yes ;;
    --wine) wine=yes ;;
    --no-vector) novector=--no-vector ;;
  esac
done
min_time=0.5
if [ "$quick" = yes ]; then
  min_time=0.01
  export TOVREL_BENCH_PAIRS=3
fi
status=0
for exe in $(find build/native/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
  echo "bench: $(basename "$exe")"
  "$exe" --benchmark_min_time="$min_time" || status=1
done
if [ "$wine" = yes ]; then
  for exe in $(find build/win32/bench -maxdepth 1 -type f -name 'bench_*.exe' 2>/dev/null | sort); do
    echo "bench: $(basename "$exe") (under Wine)"
    if [ "$(basename "$exe")" = bench_json.exe ]; then
      # shellcheck disable=SC2046
      tools/wine/run.sh build/win32/wineprefix "$exe" $([ "$quick" = yes ] && echo --quick) $novector || status=1
    else
      tools/wine/run.sh build/win32/wineprefix "$exe" || status=1
    fi
  done
fi
exit $status
