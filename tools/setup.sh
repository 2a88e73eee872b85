#!/bin/sh
# Installs what the two builds and their tests need on a Debian machine.
# Idempotent: it only calls apt-get when a needed package is missing.
# Must run as root when something is missing.
set -eu

PACKAGES="git cmake ninja-build g++ clang clang-format libclang-rt-14-dev
g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
wine wine32:i386 googletest libgtest-dev libgmock-dev libbenchmark-dev
rapidjson-dev nlohmann-json3-dev
xvfb xdotool imagemagick fonts-wqy-microhei x11-utils
valgrind python3 locales zip unzip"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# Wine takes the ANSI code page (936) from LC_ALL, but it names Unix files in
# the locale's own character set: without a generated zh_CN.UTF-8 locale a
# Chinese folder name such as 插件数据 cannot be created at all.
need_locale=no
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    need_locale=yes
fi

if [ -z "$missing" ] && [ "$need_locale" = no ]; then
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "setup: missing:$missing (locale zh_CN.UTF-8 missing: $need_locale)" >&2
    echo "setup: run this script as root (or install them) and try again" >&2
    exit 1
fi

if [ -n "$missing" ]; then
    echo "setup: installing:$missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
if [ "$need_locale" = yes ]; then
    echo "setup: generating the zh_CN.UTF-8 locale"
    localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
