#!/usr/bin/env bash
# Prepares a Debian machine (as root) for building and testing: binary packages, then jsoncpp and
# OpenSSL cross-built from Debian's source packages into a cache outside the clone.
# A machine that already has everything passes through in seconds.
set -euo pipefail

DEPS_ROOT=${CAPTURE_DEPS_ROOT:-/var/cache/capture-bridge-deps}
JOBS=$(nproc)
HERE=$(cd "$(dirname "$0")/.." && pwd)

# wine64-preloader reserves the addresses Wine maps first, before the kernel can put the loader's
# heap there: without it a start now and then ends at once ("failed to map the shared user data").
PACKAGES=(
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools libwine-dev
  wine64 wine64-preloader wine cmake ninja-build libboost1.81-dev libutfcpp-dev googletest
  python3-pytest python3-websockets chromium openssl xvfb dpkg-dev perl make locales
)

log() { printf 'setup: %s\n' "$*"; }

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

apt_updated=0
apt_update_once() {
  [ "$apt_updated" = 1 ] && return
  apt-get update -qq
  apt_updated=1
}

# deb-src entries for the main suites of the sources already configured (the security suite's
# source files are not served).
add_source_entries() {
  local target=/etc/apt/sources.list.d/capture-bridge-src.sources
  [ -f "$target" ] && return
  local uri suites
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && $0 !~ /security/ {print u; exit}' /etc/apt/sources.list.d/debian.sources)
    suites=$(awk '/^Suites:/ && $0 !~ /security/ {sub(/^Suites: */, ""); print; exit}' /etc/apt/sources.list.d/debian.sources)
  else
    uri=$(awk '$1 == "deb" && $3 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
    suites=$(awk '$1 == "deb" && $3 !~ /security/ {printf "%s ", $3}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { log "no Debian source found to add deb-src entries for"; exit 1; }
  cat >"$target" <<EOF
Types: deb-src
URIs: $uri
Suites: $suites
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt_updated=0
}

source_version() {
  { apt-cache showsrc "$1" 2>/dev/null || true; } | awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

# Unpacks a source package once into the cache's source folder; prints the unpacked folder.
fetch_source() {
  local pkg=$1 version=$2 dir="$DEPS_ROOT/src/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg=$version" >/dev/null)
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

toolchain_file() { echo "$HERE/cmake/toolchain-mingw-$1.cmake"; }

build_jsoncpp() {
  local arch=$1 src=$2 prefix=$3 work
  work=$(mktemp -d)
  { cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(toolchain_file "$arch")" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=ON &&
    cmake --build "$work" -j "$JOBS" &&
    cmake --install "$work"; } >"$work.log" 2>&1 || { tail -n 40 "$work.log" >&2; exit 1; }
  rm -rf "$work" "$work.log"
}

build_openssl() {
  local arch=$1 src=$2 prefix=$3 work target cross extra=()
  case $arch in
    x64) target=mingw64; cross=x86_64-w64-mingw32- ;;
    # The 32-bit assembly is position-independent code that COFF cannot represent.
    x86) target=mingw; cross=i686-w64-mingw32-; extra=(no-asm) ;;
  esac
  work=$(mktemp -d)
  cp -a "$src/." "$work/"
  (cd "$work" &&
    ./Configure "$target" no-shared no-tests no-module "${extra[@]}" --cross-compile-prefix="$cross" \
      --prefix="$prefix" --libdir=lib &&
    make -j "$JOBS" build_libs &&
    make install_dev) >"$work.log" 2>&1 || { tail -n 40 "$work.log" >&2; rm -rf "$work"; exit 1; }
  rm -rf "$work" "$work.log"
}

# Builds one library for one architecture into DEPS_ROOT/<name>-<version>-<arch>, unless done.
ensure_built() {
  local name=$1 pkg=$2 version=$3 arch=$4 prefix="$DEPS_ROOT/$1-$3-$4" src
  [ -f "$prefix/.complete" ] && { echo "$prefix"; return; }
  src=$(fetch_source "$pkg" "$version")
  rm -rf "$prefix"
  log "building $name $version for $arch" >&2
  "build_$name" "$arch" "$src" "$prefix"
  touch "$prefix/.complete"
  echo "$prefix"
}

write_deps_file() {
  local arch=$1 jsoncpp=$2 openssl=$3
  cat >"$DEPS_ROOT/deps-$arch.cmake.tmp" <<EOF
# Written by scripts/setup.sh: where this machine's cross-built libraries for $arch are.
set(JSONCPP_PREFIX "$jsoncpp")
set(OPENSSL_PREFIX "$openssl")
EOF
  mv "$DEPS_ROOT/deps-$arch.cmake.tmp" "$DEPS_ROOT/deps-$arch.cmake"
}

main() {
  [ "$(id -u)" = 0 ] || { log "run as root"; exit 1; }
  local missing
  missing=$(missing_packages)
  if [ -n "$missing" ]; then
    log "installing: $missing"
    apt_update_once
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  fi
  add_source_entries
  local jv ov
  jv=$(source_version libjsoncpp)
  ov=$(source_version openssl)
  if [ -z "$jv" ] || [ -z "$ov" ]; then
    apt_update_once
    jv=$(source_version libjsoncpp)
    ov=$(source_version openssl)
  fi
  mkdir -p "$DEPS_ROOT"
  local arch pids=() results
  # Both architectures build from one unpacked source: unpack before they run side by side.
  for arch in x64 x86; do
    [ -f "$DEPS_ROOT/jsoncpp-$jv-$arch/.complete" ] || fetch_source libjsoncpp "$jv" >/dev/null
    [ -f "$DEPS_ROOT/openssl-$ov-$arch/.complete" ] || fetch_source openssl "$ov" >/dev/null
  done
  results=$(mktemp -d)
  for arch in x64 x86; do
    (
      j=$(ensure_built jsoncpp libjsoncpp "$jv" "$arch")
      o=$(ensure_built openssl openssl "$ov" "$arch")
      write_deps_file "$arch" "$j" "$o"
    ) >"$results/$arch.log" 2>&1 &
    pids+=($!)
  done
  local failed=0 i=0
  for arch in x64 x86; do
    wait "${pids[$i]}" || { failed=1; cat "$results/$arch.log"; }
    grep '^setup:' "$results/$arch.log" || true
    i=$((i + 1))
  done
  rm -rf "$results"
  [ "$failed" = 0 ] || { log "dependency build failed"; exit 1; }
  log "dependencies ready in $DEPS_ROOT (jsoncpp $jv, openssl $ov)"
}

main "$@"
