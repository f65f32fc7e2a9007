#!/usr/bin/env bash
# Builds and runs every test of both toolchains: natively under AddressSanitizer
# and UndefinedBehaviorSanitizer, the cross-thread tests of the audio tap and the
# visualizers' feed under ThreadSanitizer, then the Windows build under wine on one
# headless X display that lives as long as this script. Before the wine run it
# builds the optimised native preset with the benchmarks, as the README tells
# users to, and runs every benchmark executable for a moment so that one that
# no longer starts or crashes fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step's end is logged with the seconds since the start, and the list is printed again on the way
# out (also when CI's time limit ends the run), so the tail of a log shows where the time went.
steps=()
step_done() { steps+=("$(printf '%6d s  %s' "$SECONDS" "$1")"); echo "== $1 done at $SECONDS s"; }
print_steps() { echo "steps (seconds since the start):"; printf '%s\n' "${steps[@]}"; }
xvfb_pid=
end_wineservers() {
  for prefix in "$PWD"/build/win64/wineprefix*/; do
    WINEPREFIX=${prefix%/} wineserver -k 2>/dev/null || true
  done
}
on_exit() {
  [[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null || true; end_wineservers; }
  print_steps
}
trap on_exit EXIT
trap 'exit 143' TERM INT

bash scripts/setup.sh
step_done "setup"

jobs=$(nproc)
status=0

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
step_done "native build"
ctest --preset native -j "$jobs" || status=1
step_done "native tests"

# ThreadSanitizer builds only the tap and feed tests (their own target over the foundation): the whole suite
# under it would not fit CI's time. The first race it reports fails the run.
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target qza_audio_tap_feed_tests
TSAN_OPTIONS=halt_on_error=1 ctest --preset native-tsan -R '^qza_audio_tap_feed_tests$' || status=1
step_done "ThreadSanitizer build and test"

cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$jobs"
step_done "native-release build"
while IFS= read -r bench; do
  echo "smoke run: $bench"
  "$bench" --benchmark_min_time=0.001 >/dev/null || { echo "FAILED: $bench"; status=1; }
done < <(find build/native-release -name '*_bench' -type f -executable | sort)
step_done "benchmark smoke runs"

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
step_done "win64 build"

display_num=$((90 + RANDOM % 400))
while [[ -e /tmp/.X${display_num}-lock ]]; do display_num=$((display_num + 1)); done
Xvfb ":$display_num" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_num"
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display_num ]] && break
  sleep 0.1
done

# A wine test that fails or hangs is run once more (both runs stay in the log), from fresh wineservers
# since a hung process can leave its server wedged. The libX11 deadlock that used to hang them now and then
# is kept out by the library scripts/wine-run.sh preloads.
if ! ctest --preset win64 -j "$jobs"; then
  echo "wine: running the failed tests once more"
  end_wineservers
  ctest --preset win64 -j "$jobs" --rerun-failed --output-on-failure || status=1
fi
step_done "wine tests"
exit $status
