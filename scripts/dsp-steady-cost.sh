#!/usr/bin/env bash
# The compressor's steady cost (a -10 dB 1 kHz sine at 48 kHz, 4:1, blocks of 256) measured in turns on the
# same cores: this tree's native benchmark (BM_Process/scene:1/rate:48000), optionally another build's
# benchmark (an older commit's, for a speed-up) and the shipped DLL under wine (testhost --steady-cost).
# Every run measures each side once, in that order, so load that comes and goes falls on all alike. Prints
# each run, then each side's median and range in ns per stereo sample of processor time and the ratios to the
# native figure as the median (and range) of the runs' own ratios.
#
#   scripts/dsp-steady-cost.sh [-n runs] [-c cores] [-o other_valdora_dsp_bench] [-w win64_build_dir]
#                              [native_valdora_dsp_bench]
#
# The DLL side needs an X display for wine (DISPLAY) and a built testhost and bundle in the win64 tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
cores=2,3
other=
win64=
while getopts "n:c:o:w:" option; do
  case $option in
    n) runs=$OPTARG ;;
    c) cores=$OPTARG ;;
    o) other=$OPTARG ;;
    w) win64=$OPTARG ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
native=${1:-$root/build/native-release/audioplugins/valdora/valdora_dsp_bench}

# ns per stereo sample of one benchmark run.
bench_ns() {
  taskset -c "$cores" "$1" --benchmark_filter='^BM_Process/scene:1/rate:48000$' --benchmark_min_time=1 2>/dev/null |
    awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^s_per_sample=/) {
             v = substr($i, 14); f = 1
             if (v ~ /ns$/) { sub(/ns$/, "", v); f = 1 } else if (v ~ /us$/) { sub(/us$/, "", v); f = 1e3 }
             else if (v ~ /ms$/) { sub(/ms$/, "", v); f = 1e6 } else { f = 1e9 }
             printf "%.1f\n", v * f } }'
}

# One testhost run's thread processor time per stereo sample, the figure comparable to the benchmark's (Google
# Benchmark's rates are per processor second), and its wall-clock median of rounds.
testhost() {
  (cd "$win64" && "$@" "$root/scripts/wine-run.sh" "$win64/tools/testhost/testhost.exe" Valdora.vst3 --steady-cost \
     2>/dev/null)
}
dll_ns() {
  testhost taskset -c "$cores" |
    sed -n 's/.*blocks of 256: \([0-9.]*\) ns per stereo sample.*thread CPU time \([0-9.]*\)).*/\2 \1/p'
}

if [[ -n "$win64" ]]; then
  # A wine server that stays up for the whole series, its system processes started by an unmeasured run off the
  # measured cores: a server started by a measured run would start them beside it.
  export WINEPREFIX="$win64/wineprefix"
  wineserver -p 2>/dev/null || true
  testhost >/dev/null || true
  trap 'WINEPREFIX="$win64/wineprefix" wineserver -k || true' EXIT
fi

declare -a nativeNs otherNs dllNs dllWallNs
for ((run = 1; run <= runs; ++run)); do
  nativeNs+=("$(bench_ns "$native")")
  line="run $run: native ${nativeNs[-1]}"
  if [[ -n "$other" ]]; then
    otherNs+=("$(bench_ns "$other")")
    line+=", other ${otherNs[-1]}"
  fi
  if [[ -n "$win64" ]]; then
    read -r cpu wall < <(dll_ns)
    dllNs+=("$cpu")
    dllWallNs+=("$wall")
    line+=", dll $cpu (wall $wall)"
  fi
  echo "$line"
done

# "median (lowest-highest)" of the arguments.
summary() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f (%.3f-%.3f)\n", m, v[1], v[NR] }'
}

# Each run's ratio of the first list's entry to the second's.
ratios() {
  local -n a=$1 b=$2
  for ((i = 0; i < ${#a[@]}; ++i)); do
    awk -v x="${a[i]}" -v y="${b[i]}" 'BEGIN { printf "%.4f\n", x / y }'
  done
}

echo "native ns per stereo sample: $(summary "${nativeNs[@]}")"
if [[ -n "$other" ]]; then
  echo "other ns per stereo sample: $(summary "${otherNs[@]}")"
  mapfile -t r < <(ratios nativeNs otherNs)
  echo "native / other: $(summary "${r[@]}")"
fi
if [[ -n "$win64" ]]; then
  echo "dll ns per stereo sample: $(summary "${dllNs[@]}"), wall-clock median of rounds $(summary "${dllWallNs[@]}")"
  mapfile -t r < <(ratios dllNs nativeNs)
  echo "dll / native: $(summary "${r[@]}")"
fi
