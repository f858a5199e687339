#!/usr/bin/env bash
# Prepares a Debian machine (as root) for building and testing: binary packages, then jsoncpp and
# OpenSSL cross-built from Debian's source packages into a cache outside the clone.
# A machine that already has everything passes through in seconds. The deb-src entries and source
# indices it needs stay in the cache's own apt state, out of the system's apt configuration.
set -euo pipefail

DEPS_ROOT=${CAPTURE_DEPS_ROOT:-/var/cache/capture-bridge-deps}
JOBS=$(nproc)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# How long the set-up waits for another apt (the daily job, just after boot) to let go of a lock.
APT_LOCK_WAIT_S=600
# Where earlier set-ups kept their deb-src entries, in the system's own sources.
OLD_SOURCE_ENTRIES=/etc/apt/sources.list.d/capture-bridge-src.sources
APT_STATE=$DEPS_ROOT/apt
# apt-get and apt-cache see only the set-up's deb-src entries and keep their indices apart.
APT_SOURCE_OPTIONS=(
  -o Dir::Etc::SourceList="$APT_STATE/sources.list"
  -o Dir::Etc::SourceParts="$APT_STATE/sources.list.d"
  -o Dir::State::Lists="$APT_STATE/lists"
  -o Dir::Cache="$APT_STATE/cache"
)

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

# apt-get, tried again each second while another apt holds one of apt's locks, until it has waited
# APT_LOCK_WAIT_S seconds. apt takes the lists and archives locks without waiting
# (DPkg::Lock::Timeout covers dpkg's alone), so every lock is waited for here, and named meanwhile.
apt_get() {
  local waited=0 errors status held waiting=
  errors=$(mktemp)
  while :; do
    status=0
    LC_ALL=C apt-get "$@" 2>"$errors" || status=$?
    held=$(awk 'sub(/^E: Could not get lock /, "") {print; exit}' "$errors")
    if [ "$status" = 0 ] || [ -z "$held" ]; then
      break
    fi
    if [ "$waited" -ge "$APT_LOCK_WAIT_S" ]; then
      log "gave up after $APT_LOCK_WAIT_S s waiting for apt's lock: $held" >&2
      break
    fi
    [ "$held" = "$waiting" ] || log "waiting for apt's lock: $held" >&2
    waiting=$held
    sleep 1
    waited=$((waited + 1))
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}

apt_source_get() { apt_get "${APT_SOURCE_OPTIONS[@]}" "$@"; }

# deb-src entries for one URI's suites, main component.
source_entries() {
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' "$1" "$2" \
    /usr/share/keyrings/debian-archive-keyring.gpg
}

# The file an earlier set-up wrote into the system's sources goes; anything else at that path stays.
remove_old_source_entries() {
  [ -f "$OLD_SOURCE_ENTRIES" ] || return 0
  local uri suites
  uri=$(sed -n 's/^URIs: //p' "$OLD_SOURCE_ENTRIES")
  suites=$(sed -n 's/^Suites: //p' "$OLD_SOURCE_ENTRIES")
  [ "$(cat "$OLD_SOURCE_ENTRIES")" = "$(source_entries "$uri" "$suites")" ] || return 0
  rm -f "$OLD_SOURCE_ENTRIES"
  log "removed $OLD_SOURCE_ENTRIES, which an earlier set-up wrote"
}

# The set-up's deb-src entries, for the main suites of the sources already configured (the
# security suite's source files are not served).
write_source_entries() {
  local uri suites
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && $0 !~ /security/ {print u; exit}' /etc/apt/sources.list.d/debian.sources)
    suites=$(awk '/^Suites:/ && $0 !~ /security/ {sub(/^Suites: */, ""); print; exit}' /etc/apt/sources.list.d/debian.sources)
  else
    uri=$(awk '$1 == "deb" && $3 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
    suites=$(awk '$1 == "deb" && $3 !~ /security/ {printf "%s ", $3}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { log "no Debian source found to add deb-src entries for"; exit 1; }
  mkdir -p "$APT_STATE/sources.list.d" "$APT_STATE/lists/partial" "$APT_STATE/cache"
  source_entries "$uri" "$suites" >"$APT_STATE/sources.list.d/debian-src.sources"
}

source_version() {
  { apt-cache "${APT_SOURCE_OPTIONS[@]}" showsrc "$1" 2>/dev/null || true; } |
    awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

# Unpacks a source package once into the cache's source folder; prints the unpacked folder.
fetch_source() {
  local pkg=$1 version=$2 dir="$DEPS_ROOT/src/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt_source_get source -qq "$pkg=$version" >/dev/null)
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
  remove_old_source_entries
  local missing
  missing=$(missing_packages)
  if [ -n "$missing" ]; then
    log "installing: $missing"
    apt_get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt_get install -y -qq $missing >/dev/null
  fi
  write_source_entries
  local jv ov
  jv=$(source_version libjsoncpp)
  ov=$(source_version openssl)
  if [ -z "$jv" ] || [ -z "$ov" ]; then
    apt_source_get update -qq
    jv=$(source_version libjsoncpp)
    ov=$(source_version openssl)
  fi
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

# Sourced (by the tests), the script only defines its settings and functions.
(return 0 2>/dev/null) || main "$@"
