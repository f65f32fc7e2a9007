#!/usr/bin/env bash
# Builds the ".qzr" fuzzer with Debian's clang-14 and runs it over the seed corpus for a bounded number of
# inputs. Fails when clang-14 or its runtime is missing, or on any crash, leak or hang.
# Usage: run_fuzzer.sh BUILD_DIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
runs=${2:-20000}

for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || { echo "run_fuzzer: $tool is missing (Debian packages clang-14, libclang-rt-14-dev)"; exit 1; }
done
runtime=$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a)
[[ -f "$runtime" ]] || { echo "run_fuzzer: the libFuzzer runtime is missing (Debian package libclang-rt-14-dev)"; exit 1; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null
cmake --build "$build" -j4

# New inputs go to a scratch corpus; the committed seeds stay as they are.
rm -rf "$build/corpus"
mkdir -p "$build/corpus"
"$build/qzr_fuzzer" -runs="$runs" -max_len=4096 -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
  "$build/corpus" "$here/corpus"
