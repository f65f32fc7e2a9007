#!/usr/bin/env bash
# Builds and runs every test of both toolchains: natively under AddressSanitizer and
# UndefinedBehaviorSanitizer, the cross-thread tests of the audio tap and the visualizers' feed under
# ThreadSanitizer, the optimised native preset with the benchmarks (each benchmark executable run for a
# moment, so that one that no longer starts or crashes fails here, as the README tells users to build it;
# QZ_BENCH_SMOKE=1 tells the few whose one iteration takes seconds to do a small share of it), and the
# Windows build under wine on headless X displays that live as long as this script: the tests that move
# the pointer run in lanes, one display and wine prefix each (scripts/wine-run.sh), several at a time.
#
# The work runs in two lanes so that no core waits while a phase finishes its longest step:
#   native:  native build -> native tests -> native-release build -> benchmark smoke runs
#            (and from the native tests on, ThreadSanitizer beside them)
#   windows: (once the native build is done) win64 build -> wine tests
# The windows lane and the ThreadSanitizer step write to build/test-windows.log and build/test-tsan.log,
# which are printed when both lanes are done (and their tails when the run is cut short).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's end is logged with its lane, the seconds since the start and the processor seconds its
# lane's processes used in it; the list is printed again on the way out (also when CI's time limit ends
# the run), so the tail of a log shows where the time went.
steps_file=$(mktemp)
times_file=$(mktemp)
windows_log=build/test-windows.log
tsan_log=build/test-tsan.log
lane_cpu=0
cpu=0
read_cpu() {
  # Processor seconds (user + system) of this shell's finished children into $cpu. The builtin must run
  # in this shell, not in a subshell of a command substitution, whose counts start at zero.
  local file="$times_file.$BASHPID"
  times >"$file"
  cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$file")
}
step_done() {
  read_cpu
  printf '%6d s  %7d cpu-s  %-8s %s\n' "$SECONDS" "$((cpu - lane_cpu))" "$1" "$2" >>"$steps_file"
  lane_cpu=$cpu
  echo "== $1: $2 done at $SECONDS s"
}
xvfb_pids=()
windows_pid=
tsan_pid=
end_wineservers() {
  for prefix in "$PWD"/build/win64/wineprefix*/; do
    WINEPREFIX=${prefix%/} wineserver -k 2>/dev/null || true
  done
}
# Ends a background step that is still running (its own process group) and shows the end of its log.
cut_short() {
  local pid=$1 name=$2 log=$3
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    echo "$name cut short; the end of its log:"
    tail -n 60 "$log" 2>/dev/null || true
  fi
}
on_exit() {
  cut_short "$windows_pid" "windows lane" "$windows_log"
  cut_short "$tsan_pid" "ThreadSanitizer step" "$tsan_log"
  if ((${#xvfb_pids[@]} > 0)); then
    end_wineservers
    kill "${xvfb_pids[@]}" 2>/dev/null || true
  fi
  echo "steps (seconds since the start, processor seconds of the step, lane):"
  sort -n "$steps_file"
  rm -f "$steps_file" "$times_file" "$times_file".*
  rm -rf "${QZ_SHARED_OUTPUT_DIR:-}"
}
trap on_exit EXIT
trap 'exit 143' TERM INT

bash scripts/setup.sh
step_done main "setup"

jobs=$(nproc)
mkdir -p build
rm -f "$windows_log" "$tsan_log"
# The build trees of this run make FreeType's reference glyphs, the converted fonts and the Python oracles'
# tables of test cases once between them (cmake/shared-output.py); the folder lives only as long as the run.
export QZ_SHARED_OUTPUT_DIR=$PWD/build/shared-outputs
rm -rf "$QZ_SHARED_OUTPUT_DIR"
mkdir -p "$QZ_SHARED_OUTPUT_DIR"

# One X display per pointer lane: half the cores' worth, at most 4 (a lane's test keeps about two cores
# busy, and the longest tests are split so that 4 lanes end together), and at least 2 where there are two
# cores: the pointer tests wait on their windows' frames much of the time, and with one lane the test
# host's two long runs would end the wine phase one after the other. The wine tests that need no lane open
# their windows on a display of their own: a lane's test shares neither display nor desktop with them, as
# the test host's idle editors would otherwise repaint whenever their windows come and go. The lanes are
# ctest's `wine_lane` resources, written to a resource file that the wine tests' run is given.
lane_count=$((jobs / 2))
((lane_count <= 4)) || lane_count=4
((lane_count >= 2)) || lane_count=$((jobs >= 2 ? 2 : 1))
lane_spec=$PWD/build/wine-lanes.json
# Starts an X display and names it in $display.
start_display() {
  local display_num=$((90 + RANDOM % 400))
  while [[ -e /tmp/.X${display_num}-lock ]]; do display_num=$((display_num + 1)); done
  Xvfb ":$display_num" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pids+=($!)
  display=":$display_num"
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display_num ]] && return
    sleep 0.1
  done
}
start_lanes() {
  local display
  start_display
  wine_display=$display
  lane_displays=()
  for _ in $(seq "$lane_count"); do
    start_display
    lane_displays+=("$display")
  done
  local ids=()
  for k in $(seq 0 $((lane_count - 1))); do ids+=("{\"id\": \"$k\"}"); done
  local joined
  joined=$(IFS=,; echo "${ids[*]}")
  echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"wine_lane\": [$joined]}]}" >"$lane_spec"
}

# A wine test that fails or hangs is run once more, alone (both runs stay in the log), from fresh wineservers
# since a hung process can leave its server wedged. A retry is a fault to chase, not a pass: it names the
# tests and their first failure's output stands above it.
windows_lane() {
  export DISPLAY=$wine_display
  export QZ_WINE_LANE_DISPLAYS="${lane_displays[*]}"
  read_cpu
  lane_cpu=$cpu
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j "$jobs"
  step_done windows "win64 build"
  if ! ctest --preset win64 -j "$jobs" --resource-spec-file "$lane_spec"; then
    echo "wine: RETRY of tests that failed once:"
    sed 's/^/wine:   /' build/win64/Testing/Temporary/LastTestsFailed.log || true
    end_wineservers
    ctest --preset win64 --resource-spec-file "$lane_spec" --rerun-failed --output-on-failure || return 1
  fi
  step_done windows "wine tests"
}

# ThreadSanitizer builds only the tap and feed tests (their own target over the foundation): the whole suite
# under it would not fit CI's time. The first race it reports fails the run. It runs beside the native tests
# at a lower priority still, in the moments their longest steps leave cores idle, so that it is not a step
# of the run's tail.
tsan_step() {
  renice -n 10 -p "$BASHPID" >/dev/null
  read_cpu
  lane_cpu=$cpu
  cmake --preset native-tsan >/dev/null
  cmake --build --preset native-tsan -j "$jobs" --target qza_audio_tap_feed_tests
  TSAN_OPTIONS=halt_on_error=1 ctest --preset native-tsan -R '^qza_audio_tap_feed_tests$'
  step_done native "ThreadSanitizer build and test"
}

status=0
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
step_done native "native build"

start_lanes
# Its own process group, so that a cut-short run can end everything it started.
set -m
windows_lane >"$windows_log" 2>&1 &
windows_pid=$!
set +m
# The rest of the native lane yields to the windows lane, so the win64 build ends and the wine tests start
# sooner. The wine tests spend much of their time waiting on windows and frames, and the native lane's
# steps fill those waits; the run then ends with work that keeps every core busy, not with the wine tests
# alone.
renice -n 5 -p $$ >/dev/null
set -m
tsan_step >"$tsan_log" 2>&1 &
tsan_pid=$!
set +m

# In a subshell, whose processor time counts only the tests (this shell's also counts a background step
# once it has ended).
native_tests() {
  read_cpu
  lane_cpu=$cpu
  local failed=0
  ctest --preset native -j "$jobs" || failed=1
  step_done native "native tests"
  return $failed
}
(native_tests) || status=1
read_cpu
lane_cpu=$cpu

cmake --preset native-release >/dev/null
# Only the benchmark executables: the smoke runs need nothing else of the tree, and the tools it also builds
# are built and tested in the other trees.
cmake --build --preset native-release -j "$jobs" --target qz_benchmarks
step_done native "native-release build"
smoke_run() {
  if QZ_BENCH_SMOKE=1 "$1" --benchmark_min_time=0.001 >/dev/null 2>"$1.smoke-errors"; then
    echo "smoke run: $1"
  else
    echo "FAILED: $1"
    cat "$1.smoke-errors"
    return 1
  fi
}
export -f smoke_run
find build/native-release -name '*_bench' -type f -executable -print0 | sort -z |
  xargs -0 -r -n 1 -P "$jobs" bash -c 'smoke_run "$1"' smoke_run || status=1
step_done native "benchmark smoke runs"

# Waits for a background step and prints its log; its failure fails the run.
join_step() {
  local pid=$1 title=$2 log=$3 step_status=0
  wait "$pid" || step_status=$?
  echo "== $title ($log):"
  cat "$log"
  [[ $step_status -eq 0 ]] || status=1
}
join_step "$tsan_pid" ThreadSanitizer "$tsan_log"
tsan_pid=
join_step "$windows_pid" "windows lane" "$windows_log"
windows_pid=
exit $status
