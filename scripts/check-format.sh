#!/usr/bin/env bash
# Fails, naming each file, when a C, C++ or header file of the repository differs from what clang-format
# makes of it with the repository's .clang-format. Test fixtures, goldens, fuzz corpora and generated
# sources are compared byte for byte elsewhere and are left as they are.
# Usage: check-format.sh   (from anywhere inside the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is missing (Debian package clang-format)"; exit 1; }
git ls-files '*.cpp' '*.h' '*.c' | grep -v '/fixtures/\|/goldens/\|corpus\|/generated/' |
  xargs -P "$(nproc)" -n 100 clang-format --dry-run --Werror
