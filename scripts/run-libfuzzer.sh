#!/usr/bin/env bash
# Builds a libFuzzer project (a folder with its own CMakeLists.txt) with Debian's clang-14 and runs its
# fuzzer for a bounded number of inputs over seed folders. Fails when clang-14 or its fuzzer runtime is
# missing, or on any crash, leak or hang.
# Usage: run-libfuzzer.sh PROJECT_DIR BUILD_DIR FUZZER RUNS MAX_LEN SEED_DIR...
set -euo pipefail
project=$1 build=$2 fuzzer=$3 runs=$4 max_len=$5
shift 5

for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || { echo "run-libfuzzer: $tool is missing (Debian packages clang-14, libclang-rt-14-dev)"; exit 1; }
done
runtime=$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a)
[[ -f "$runtime" ]] || { echo "run-libfuzzer: the libFuzzer runtime is missing (Debian package libclang-rt-14-dev)"; exit 1; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$project" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 --no-warn-unused-cli "${launcher[@]}" >/dev/null
cmake --build "$build" -j3

# New inputs go to a scratch corpus; the committed seeds stay as they are. A fixed seed makes a run
# repeatable.
rm -rf "$build/corpus"
mkdir -p "$build/corpus"
"$build/$fuzzer" -seed=1 -runs="$runs" -max_len="$max_len" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
  "$build/corpus" "$@"
