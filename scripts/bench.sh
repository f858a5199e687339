#!/usr/bin/env bash
# Runs every benchmark of an x64 build (the executables named *_bench.exe under its tests folder,
# then the host's benchmarks in tests/host/*_bench.py) under Wine in that build's own prefix (its
# WINE_PREFIX, whatever WINEPREFIX the caller's shell holds), printing their figures. Benchmarks
# are not tests: they only print what they measure.
# usage: scripts/bench.sh [BUILD_DIR]     (default build/x64, as scripts/build.sh makes it)
# As with scripts/dev.sh, the prefix's server stays up afterwards.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:-$ROOT/build/x64}" && pwd)
. "$ROOT/scripts/wine-prefix.sh"
prefix=$(wine_prefix_of_build "$dir")

mapfile -t benches < <(find "$dir/tests" -type f -name '*_bench.exe' 2>/dev/null | sort)
if [ ${#benches[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark executables under $dir/tests: build first" >&2
  exit 1
fi

unset DISPLAY
wine_prefix_use "$prefix"
wine_prefix_create
wine_server_start

status=0
for bench in "${benches[@]}"; do
  name=$(basename "$bench" .exe)
  echo "== $name"
  if ! (cd "$(dirname "$bench")" && "$WINE" "$bench" </dev/null); then
    echo "bench.sh: $name failed" >&2
    status=1
  fi
done
dist=$(sed -n 's/^DIST_DIR:[A-Z]*=//p' "$dir/CMakeCache.txt")
for script in capture memory; do
  echo "== host_${script}_bench"
  if ! DIST_DIR=$dist BUILD_DIR=$dir /usr/bin/python3 "$ROOT/tests/host/${script}_bench.py"; then
    echo "bench.sh: host_${script}_bench failed" >&2
    status=1
  fi
done
exit $status
