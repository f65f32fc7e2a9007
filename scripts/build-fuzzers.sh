#!/usr/bin/env bash
# Configures and builds every libFuzzer target (tools/fuzzers) with Debian's clang-14 into BUILD_DIR.
# Fails when clang-14 or its fuzzer runtime is missing.
# Usage: build-fuzzers.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1

for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || { echo "build-fuzzers: $tool is missing (Debian packages clang-14, libclang-rt-14-dev)"; exit 1; }
done
runtime=$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a)
[[ -f "$runtime" ]] || { echo "build-fuzzers: the libFuzzer runtime is missing (Debian package libclang-rt-14-dev)"; exit 1; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root/tools/fuzzers" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 --no-warn-unused-cli "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
