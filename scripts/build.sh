#!/usr/bin/env bash
# Builds the product with both toolchains: the native libraries and the
# Windows x64 libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

for preset in native win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
