#!/bin/sh
# The README's first command: installs what is missing, builds Tovrel.dll and
# the substitute host, and runs the plug-in in the host on the default scenario
# (a master is bound with the code read from the host console, then the master
# counts the cached groups, broadcasts in plain-text and in Markdown mode with
# some rate-limit answers, broadcasts to the users of a sample sibling-plug-in
# file and sends a template reply, while everyone else is ignored; every call
# the platform receives is shown, keyboards as formatted JSON).
#
#   tools/demo.sh                 the default scenario
#   tools/demo.sh --interactive   type chat lines yourself (/help inside)
#
# The host runs from a folder made afresh each time: the plug-in keeps its
# files beside the host program, so every run starts with an empty data folder.
set -eu
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Tovrel tovrel-host
run=build/win32/demo
rm -rf "$run"
mkdir -p "$run"
cp build/win32/bin/tovrel-host.exe build/win32/bin/Tovrel.dll "$run/"
exec tools/wine/run.sh build/win32/wineprefix "$run/tovrel-host.exe" "$@"
