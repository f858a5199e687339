#!/usr/bin/env bash
# Sets up the machine, builds both architectures and runs every test under Wine through ctest,
# in the x64 build's own prefix (build/wineprefix), whatever WINEPREFIX the caller's shell holds.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
# From here on no program started sees the caller's WINEPREFIX.
. scripts/wine-prefix.sh
. scripts/kept-files.sh

bash scripts/setup.sh
bash scripts/build.sh

# Tests run headless: without a display Wine uses its null graphics driver.
unset DISPLAY
prefix=$(wine_prefix_of_build build/x64)
wine_prefix_use "$prefix"
# Set first: a start that fails on the way leaves no server of the prefix running.
trap wine_server_stop EXIT
wine_prefix_create
wine_server_start
wine_desktop_hold build/x64/tests/support/desktop_holder.exe

# A new run starts without the files that tests ended in earlier runs left.
kept_files_remove build/x64
ctest --preset x64 -j "$(nproc)"
