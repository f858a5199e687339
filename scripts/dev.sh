#!/usr/bin/env bash
# A developer's own build under build/dev-NAME, with its own dist folder and Wine prefix, so that
# several people can build and test side by side; the prefix's server stays up between runs.
# The prefix is build/dev-NAME-x64/wineprefix, whatever WINEPREFIX the caller's shell holds.
# usage: scripts/dev.sh NAME [ctest arguments...]     (x64: build, then ctest)
#        DEV_ARCH=x86 scripts/dev.sh NAME             (x86: build only)
# DEV_TARGETS="a b" builds only those targets (and what they need) instead of everything.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: scripts/dev.sh NAME [ctest arguments...]}
shift
arch=${DEV_ARCH:-x64}
dir=$ROOT/build/dev-$name-$arch
prefix=$dir/wineprefix
testing=OFF
[ "$arch" = x64 ] && testing=ON
cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$testing -DDIST_DIR="$dir/dist" \
  -DWINE_PREFIX="$prefix" >/dev/null
targets=${DEV_TARGETS:-}
# The test run below holds the prefix's desktop up with desktop_holder, which only a build with
# tests has.
[ -n "$targets" ] && [ "$testing" = ON ] && targets+=" desktop_holder"
# shellcheck disable=SC2086
cmake --build "$dir" ${targets:+--target $targets}
[ "$arch" = x64 ] || exit 0

unset DISPLAY
. "$ROOT/scripts/wine-prefix.sh"
wine_prefix_use "$prefix"
wine_prefix_create
wine_server_start
wine_desktop_hold "$dir/tests/support/desktop_holder.exe"
ctest --test-dir "$dir" --output-on-failure "$@"
