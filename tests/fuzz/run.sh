#!/bin/sh
# Runs every fuzz target of a fuzz build for a bounded time and fails on any
# finding. Seeds: tests/fuzz/seeds/<target>/ (committed) and, when the shared
# corpus is present, the folders listed one per line in tests/fuzz/<target>.corpus
# (relative to the corpus root); a missing corpus is skipped with a note.
#
#   run.sh <fuzz build dir> <seconds per target>
set -u
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
corpus_root=${TOVREL_CORPUS:-$here/../../../shared/corpus}
status=0

for exe in $(find "$build/tests/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$exe")
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/findings"
  dirs="$work/corpus"
  [ -d "$here/seeds/$name" ] && dirs="$dirs $here/seeds/$name"
  if [ -f "$here/$name.corpus" ]; then
    if [ -d "$corpus_root" ]; then
      while read -r sub; do
        [ -n "$sub" ] && [ -d "$corpus_root/$sub" ] && dirs="$dirs $corpus_root/$sub"
      done < "$here/$name.corpus"
    else
      echo "fuzz: $name: shared corpus not found at $corpus_root, using committed seeds only"
    fi
  fi
  echo "fuzz: $name for ${seconds}s"
  # shellcheck disable=SC2086
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$work/findings/" $dirs > "$work/log.txt" 2>&1; then
    echo "fuzz: $name FOUND A FAULT; see $work/log.txt and $work/findings/"
    tail -40 "$work/log.txt"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work/log.txt" | tail -2
  fi
done
exit $status
