#!/bin/sh
# Runs a Windows program of the win32 build under Wine the way its users run it:
# Chinese locale (ANSI code page 936), a prefix inside the build tree, no debug
# chatter, and no prompts to install Mono or Gecko.
#
#   run.sh <prefix> <program.exe> [args...]            run one program
#   run.sh --display <prefix> <program.exe> [args...]  run it on a private Xvfb display
#   run.sh --start <prefix>                            create the prefix, start a persistent wineserver
#   run.sh --stop <prefix>                             stop that wineserver
#
# TOVREL_WINEDLLOVERRIDES: further DLL overrides for the program.
set -eu

display=no
case "${1:-}" in
  --display) display=yes; shift ;;
esac

mode=run
case "${1:-}" in
  --start) mode=start; shift ;;
  --stop) mode=stop; shift ;;
esac

prefix=$1; shift
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export LC_ALL=zh_CN.UTF-8
# TOVREL_WINEDLLOVERRIDES adds overrides of a test's own (for example
# msscript.ocx=d: a Windows without the script control).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${TOVREL_WINEDLLOVERRIDES:+;$TOVREL_WINEDLLOVERRIDES}"
# A lock so that only one process creates the prefix.
lock="$prefix.lock"

# Creates the prefix once; the stamp says it is complete.
prepare_prefix() {
  (
    flock 9
    if [ ! -f "$prefix/.tovrel-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
      touch "$prefix/.tovrel-ready"
    fi
  ) 9>"$lock"
}

# Background Wine processes must not keep the caller's output pipes open:
# CTest waits for every holder of a test's output before it ends the test.
case "$mode" in
  start)
    # A server left running for this prefix (a run that ended before its
    # stop) answers instead of a new one: wineserver -p then refuses.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    prepare_prefix
    # Start the prefix's background services now, with no output attached, so
    # that the first test program does not start them holding its pipes.
    WINEPREFIX="$prefix" wineboot </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
esac

prepare_prefix

if [ "$display" = yes ]; then
  set -- xvfb-run -a -s "-screen 0 1024x768x24" wine "$@"
else
  set -- wine "$@"
fi

# At a terminal (the interactive host) the program has it to itself.
if [ -t 0 ] && [ -t 1 ]; then
  exec "$@"
fi

# Otherwise the program writes into a file that is followed onto this
# script's output. A Wine process that a program starts in the background
# and that outlives it (the desktop's explorer.exe, started by the first
# program that needs a desktop, whenever that is) inherits the program's
# output: it then holds the file, not the caller's pipe, so CTest sees the
# test end when the program ends.
out=$(mktemp "${TMPDIR:-/tmp}/tovrel-wine.XXXXXX")
# (A job started with & would read /dev/null; the program keeps this input.)
exec 3<&0
"$@" <&3 >"$out" 2>&1 3<&- &
program=$!
tail -n +1 -s 0.2 -f --pid="$program" "$out" &
follower=$!
trap 'kill "$program" 2>/dev/null; exit 143' TERM INT HUP
status=0
wait "$program" || status=$?
wait "$follower" || true
rm -f "$out"
exit "$status"
