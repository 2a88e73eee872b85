#!/bin/sh
# Turns crash addresses in Tovrel.dll into functions and source lines, with the
# release's debug symbols.
#
#   tools/symbolize.sh [--dll Tovrel.dll] <symbols> <offset>...
#
# <symbols> is Tovrel-<version>-win32-symbols.zip, or the Tovrel.dll.debug in
# it. Each <offset> is an address inside the module as an offset from its start
# (what Windows' crash report calls the fault offset, or a backtrace shows as
# Tovrel.dll+0x1234), in hex: 0x1234, 1234 and Tovrel.dll+0x1234 all do. With
# --dll the DLL that crashed is first checked to be the one the symbols belong
# to (the same build ID). For a return address taken from a stack (every frame
# but the one that faulted) the line shown is that of the call's next
# instruction; give the offset minus one for the call itself.
set -eu

dll=
if [ "${1:-}" = "--dll" ]; then
  [ $# -ge 2 ] || { echo "symbolize: --dll needs a file" >&2; exit 2; }
  dll=$2; shift 2
fi
if [ $# -lt 2 ]; then
  sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
symbols=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
pe="python3 $here/release/pe_file.py"

temp=
trap '[ -z "$temp" ] || rm -rf "$temp"' EXIT
case "$symbols" in
  *.zip)
    temp=$(mktemp -d)
    unzip -q "$symbols" Tovrel.dll.debug -d "$temp" || { echo "symbolize: no Tovrel.dll.debug in $symbols" >&2; exit 1; }
    debug=$temp/Tovrel.dll.debug
    ;;
  *) debug=$symbols ;;
esac

if [ -n "$dll" ]; then
  want=$($pe build-id "$dll")
  have=$($pe build-id "$debug")
  if [ -z "$want" ] || [ "$want" != "$have" ]; then
    echo "symbolize: $symbols are not the symbols of $dll (build ID ${have:-none}, the DLL's ${want:-none})" >&2
    exit 1
  fi
fi

base=$($pe image-base "$debug")
for offset in "$@"; do
  hex=${offset##*+}
  hex=${hex#0x}; hex=${hex#0X}
  case "$hex" in
    ''|*[!0-9a-fA-F]*) echo "symbolize: not a hex offset: $offset" >&2; exit 2 ;;
  esac
  address=$(printf '0x%x' $((base + 0x$hex)))
  # -i: inlined functions too, innermost first, each on its own line. The
  # names are demangled by the host's c++filt: the cross addr2line's -C drops
  # the leading underscore of i386 PE symbols and then leaves them mangled.
  # Paths of the project are relative to the source tree ("./src/...").
  i686-w64-mingw32-addr2line -e "$debug" -f -i -p "$address" | c++filt |
    sed "s| at \./| at |; 1s/^/0x$hex: /; 1!s/^/    /"
done
