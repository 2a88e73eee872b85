#!/bin/sh
# The README's first command: installs what is missing, builds Tovrel.dll and
# the substitute host, and runs the plug-in in the host on the default scenario.
set -eu
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Tovrel tovrel-host
exec tools/wine/run.sh build/win32/wineprefix build/win32/bin/tovrel-host.exe build/win32/bin/Tovrel.dll "$@"
