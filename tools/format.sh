#!/bin/sh
# Formats the project's C++ sources as .clang-format says (clang-format from
# the machine's packages; tools/setup.sh installs it).
#
#   tools/format.sh                 rewrite every source file in place
#   tools/format.sh --check         change nothing; list the files that differ, exit 1 if any
#   tools/format.sh [--check] FILE...   only these files
set -eu
cd "$(dirname "$0")/.."

check=no
if [ "${1:-}" = "--check" ]; then
  check=yes
  shift
fi
command -v clang-format >/dev/null 2>&1 || { echo "format: clang-format not found (run tools/setup.sh)" >&2; exit 2; }

if [ $# -eq 0 ]; then
  command -v git >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "format: the source list comes from git: run it in a clone (tools/setup.sh installs git)" >&2; exit 2; }
  # shellcheck disable=SC2046
  set -- $(git ls-files '*.cpp' '*.h')
fi

differ=0
for f in "$@"; do
  if [ "$check" = yes ]; then
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "format: $f differs from .clang-format (tools/format.sh $f rewrites it)"
      differ=1
    fi
  else
    clang-format -i "$f"
  fi
done
[ "$differ" = 0 ] || exit 1
