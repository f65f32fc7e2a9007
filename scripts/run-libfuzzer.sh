#!/usr/bin/env bash
# Runs one fuzzer of the build scripts/build-fuzzers.sh made for a bounded number of inputs over seed
# folders; further libFuzzer flags (a fixed -seed, a -dict) may stand among the folders. Fails on any
# crash, leak or hang.
# Usage: run-libfuzzer.sh BUILD_DIR FUZZER RUNS MAX_LEN [FLAG | SEED_DIR]...
set -euo pipefail
build=$1 fuzzer=$2 runs=$3 max_len=$4
shift 4

[[ -x "$build/$fuzzer" ]] || { echo "run-libfuzzer: $build/$fuzzer is missing: run scripts/build-fuzzers.sh $build"; exit 1; }
# New inputs go to a scratch corpus of this fuzzer; the committed seeds stay as they are.
scratch="$build/corpus/$fuzzer"
rm -rf "$scratch"
mkdir -p "$scratch"
"$build/$fuzzer" -runs="$runs" -max_len="$max_len" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
  "$scratch" "$@"
