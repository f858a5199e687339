#!/usr/bin/env bash
# Sets up the machine, builds both architectures and runs every test under Wine through ctest.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

bash scripts/setup.sh
bash scripts/build.sh

# Tests run headless: without a display Wine uses its null graphics driver.
unset DISPLAY
. scripts/wine-prefix.sh
wine_prefix_create
wine_server_start
trap wine_server_stop EXIT

ctest --preset x64 -j "$(nproc)"
