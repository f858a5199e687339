#!/usr/bin/env bash
# Configures and builds both architectures; dist/x64 and dist/x86 then hold the deliverables.
set -euo pipefail
cd "$(dirname "$0")/.."
for arch in x64 x86; do
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch"
done
