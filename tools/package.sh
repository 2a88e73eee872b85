#!/bin/sh
# Builds the release an operator downloads, from the committed tree (HEAD):
#
#   dist/Tovrel-<version>-win32.zip          Tovrel.dll (stripped), the operator's guide
#                                            (operator-guide.zh-CN.html), CHANGELOG.md
#                                            (this version's section), SHA256SUMS
#   dist/Tovrel-<version>-win32-symbols.zip  Tovrel.dll.debug: the DLL's DWARF debug
#                                            information (same build ID, and named by
#                                            the DLL's debug link), for tools/symbolize.sh
#   dist/SHA256SUMS                          the two archives' SHA-256, to publish with them
#
#   tools/package.sh            build once, write dist/
#   tools/package.sh --verify   build twice, in two folders, and fail unless the DLLs,
#                               the debug files and both archives are byte for byte the
#                               same; then write dist/
#   tools/package.sh --check    try dist/'s archive as an operator would: unpack it into a
#                               fresh folder, check SHA256SUMS, the version resource, the
#                               Windows floor and the symbols, then run the substitute host
#                               on the packaged DLL through the default scenario under Wine
#
# The version is read from src/plugin/version.h. Uncommitted changes are not
# packaged: the source is HEAD exported with git archive, built with the win32
# preset in a folder of its own under build/package/.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

mode=build
case "${1:-}" in
  "") ;;
  --verify) mode=verify ;;
  --check) mode=check ;;
  *) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac

major=$(sed -n 's/^#define TOVREL_VERSION_MAJOR \([0-9][0-9]*\)$/\1/p' src/plugin/version.h)
minor=$(sed -n 's/^#define TOVREL_VERSION_MINOR \([0-9][0-9]*\)$/\1/p' src/plugin/version.h)
[ -n "$major" ] && [ -n "$minor" ] || { echo "package: no version in src/plugin/version.h" >&2; exit 1; }
version=$major.$minor
name=Tovrel-$version-win32
guide=operator-guide.zh-CN.html
release=tools/release
objcopy=i686-w64-mingw32-objcopy
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

say() { echo "package: $*"; }
fail() { echo "package: FAILED: $*" >&2; exit 1; }

# Builds the release of HEAD in folder $1: $1/src (the exported tree and its
# build), $1/stage and $1/symbols (the archives' files), $1/<archives>.
build_release() {
  out=$1
  rm -rf "$out"
  mkdir -p "$out/src" "$out/stage" "$out/symbols"
  git archive --format=tar HEAD | tar -x -C "$out/src"
  epoch=$(git log -1 --format=%ct HEAD)
  say "building $name from $(git rev-parse --short HEAD) in $out"
  (cd "$out/src" && cmake --preset win32 >"$out/configure.log" 2>&1 &&
     cmake --build --preset win32 --target Tovrel -j "$jobs" >"$out/build.log" 2>&1) ||
    { tail -n 30 "$out/configure.log" "$out/build.log" >&2 2>/dev/null; fail "the build in $out"; }
  dll=$out/src/build/win32/bin/Tovrel.dll
  # objcopy stamps the PE header with the time unless told the epoch; 0 is the
  # time the linker writes (none).
  SOURCE_DATE_EPOCH=0 $objcopy --only-keep-debug "$dll" "$out/symbols/Tovrel.dll.debug"
  SOURCE_DATE_EPOCH=0 $objcopy --strip-all --add-gnu-debuglink="$out/symbols/Tovrel.dll.debug" \
    "$dll" "$out/stage/Tovrel.dll"
  # The guide's installation section starts from this very archive.
  grep -q "$name.zip" "$out/src/docs/operator-guide.zh-CN.md" ||
    fail "docs/operator-guide.zh-CN.md does not name $name.zip: its installation section is for another version"
  python3 "$release/guide_html.py" "$out/src/docs/operator-guide.zh-CN.md" "$out/stage/$guide" "$version"
  python3 "$release/changelog.py" "$out/src/CHANGELOG.md" "$version" "$out/stage/CHANGELOG.md"
  (cd "$out/stage" && sha256sum Tovrel.dll "$guide" CHANGELOG.md >SHA256SUMS)
  python3 "$release/write_zip.py" "$out/$name.zip" "$out/stage" "$epoch" \
    Tovrel.dll "$guide" CHANGELOG.md SHA256SUMS
  python3 "$release/write_zip.py" "$out/$name-symbols.zip" "$out/symbols" "$epoch" Tovrel.dll.debug
}

write_dist() {
  from=$1
  rm -rf dist
  mkdir dist
  cp "$from/$name.zip" "$from/$name-symbols.zip" dist/
  (cd dist && sha256sum "$name.zip" "$name-symbols.zip" >SHA256SUMS)
  say "wrote dist/:"
  (cd dist && for f in "$name.zip" "$name-symbols.zip"; do
     printf '  %-40s %9s bytes  sha256 %s\n' "$f" "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)"
   done)
  printf '  %-40s %9s bytes (in the archive)\n' Tovrel.dll "$(stat -c %s "$from/stage/Tovrel.dll")"
  printf '  %-40s %9s bytes (in the symbols archive)\n' Tovrel.dll.debug "$(stat -c %s "$from/symbols/Tovrel.dll.debug")"
}

# Fails unless the file is the same in both builds.
same_in_both() {
  a=$1/$3; b=$2/$3
  ha=$(sha256sum "$a" | cut -d' ' -f1); hb=$(sha256sum "$b" | cut -d' ' -f1)
  if [ "$ha" = "$hb" ]; then
    printf '  %-40s identical  %s\n' "$3" "$ha"
  else
    printf '  %-40s DIFFERENT  %s / %s\n' "$3" "$ha" "$hb"
    cmp "$a" "$b" | head -n 1
    return 1
  fi
}

check() {
  zip=dist/$name.zip
  symbols=dist/$name-symbols.zip
  [ -f "$zip" ] && [ -f "$symbols" ] || fail "no $zip: run tools/package.sh first"
  work=$root/build/package/check
  rm -rf "$work"
  mkdir -p "$work/host/plugin" "$work/symbols"

  say "checking $zip as an operator would, in $work"
  (cd dist && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match the archives"
  listed=$(unzip -Z1 "$zip" | tr '\n' ' ')
  [ "$listed" = "Tovrel.dll $guide CHANGELOG.md SHA256SUMS " ] || fail "the archive holds: $listed"
  unzip -q "$zip" -d "$work/host/plugin"
  unzip -q "$symbols" -d "$work/symbols"
  plugin=$work/host/plugin
  (cd "$plugin" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS in the archive does not match"
  say "SHA256SUMS match"

  # The version resource, against the version of the source.
  resource=$(python3 "$release/pe_file.py" version "$plugin/Tovrel.dll")
  for expected in "FileVersion#=$version.0.0" "ProductVersion#=$version.0.0" \
                  "FileVersion=$version" "ProductVersion=$version"; do
    echo "$resource" | grep -qx "$expected" || fail "version resource: no $expected in: $resource"
  done
  say "version resource $version"

  headers=$(python3 "$release/pe_file.py" headers "$plugin/Tovrel.dll")
  echo "$headers" | grep -qx 'timestamp=0' || fail "the PE header carries a time stamp"
  echo "$headers" | grep -qx 'debug_sections=' || fail "the DLL is not stripped"
  [ "$(echo "$headers" | sed -n 's/^checksum=//p')" = "$(echo "$headers" | sed -n 's/^computed_checksum=//p')" ] ||
    fail "the PE checksum is wrong"
  python3 tests/win32/windows_floor_test.py tests/win32/windows_floor.txt "$plugin/Tovrel.dll" ||
    fail "the Windows floor"

  # The symbols belong to this DLL and resolve one of its exports.
  debug=$work/symbols/Tovrel.dll.debug
  [ "$(python3 "$release/pe_file.py" build-id "$plugin/Tovrel.dll")" = \
    "$(python3 "$release/pe_file.py" build-id "$debug")" ] || fail "build IDs of the DLL and its symbols differ"
  link=$(python3 "$release/pe_file.py" debuglink "$plugin/Tovrel.dll")
  [ "$link" = "Tovrel.dll.debug $(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$debug")" ] ||
    fail "the DLL's debug link ($link) does not name its symbols"
  offset=$(python3 "$release/pe_file.py" export-rva "$plugin/Tovrel.dll" GetPluginVersion)
  where=$(tools/symbolize.sh --dll "$plugin/Tovrel.dll" "$symbols" "$offset")
  case "$where" in
    *GetPluginVersion*src/plugin/exports.cpp:*) say "symbols: $where" ;;
    *) fail "symbolize: GetPluginVersion at $offset gave: $where" ;;
  esac

  # The substitute host, on the packaged DLL, from a folder of its own.
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target tovrel-host -j "$jobs" >/dev/null
  cp build/win32/bin/tovrel-host.exe "$work/host/"
  say "running the default scenario on the packaged DLL under Wine"
  status=0
  (cd "$work/host" && timeout 300 "$root/tools/wine/run.sh" "$root/build/win32/wineprefix" \
     "$work/host/tovrel-host.exe" "$plugin/Tovrel.dll") >"$work/scenario.log" 2>&1 || status=$?
  if [ "$status" != 0 ] || ! grep -q 'scenario complete: every step as expected' "$work/scenario.log"; then
    tail -n 40 "$work/scenario.log" >&2
    fail "the default scenario on the packaged DLL (exit status $status; log: $work/scenario.log)"
  fi
  say "scenario complete: every step as expected"
  say "check passed"
}

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  say "note: uncommitted changes are not packaged (the release is built from HEAD)"
fi

case "$mode" in
  build)
    build_release "$root/build/package/first"
    write_dist "$root/build/package/first"
    ;;
  verify)
    first=$root/build/package/first
    second=$root/build/package/second-build-elsewhere
    build_release "$first"
    build_release "$second"
    say "comparing the two builds"
    differ=0
    for f in src/build/win32/bin/Tovrel.dll stage/Tovrel.dll symbols/Tovrel.dll.debug \
             "$name.zip" "$name-symbols.zip"; do
      same_in_both "$first" "$second" "$f" || differ=1
    done
    [ "$differ" = 0 ] || fail "the two builds differ"
    say "the two builds are byte for byte the same"
    write_dist "$first"
    ;;
  check)
    check
    ;;
esac
