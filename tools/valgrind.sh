#!/bin/sh
# Runs every native unit test program of a native build under valgrind's
# memcheck; fails on any memory error or leak (definite, indirect or possible).
#
#   valgrind.sh [build dir]     (default build/native)
set -u
cd "$(dirname "$0")/.."
build=${1:-build/native}
status=0
for exe in $(find "$build/tests/unit" -maxdepth 1 -type f -name '*_test' -perm -u+x | sort); do
  log="$build/valgrind-$(basename "$exe").log"
  if valgrind -q --error-exitcode=99 --leak-check=full --suppressions=tools/valgrind.supp \
       --errors-for-leak-kinds=definite,indirect,possible \
       --show-leak-kinds=definite,indirect,possible \
       "$exe" --gtest_brief=1 > "$log" 2>&1; then
    echo "valgrind: $(basename "$exe") clean"
  else
    echo "valgrind: $(basename "$exe") FAILED; see $log"
    tail -40 "$log"
    status=1
  fi
done
exit $status
