#!/usr/bin/env bash
# Runs one Windows executable under wine for the win64 tests: a wine prefix
# private to the build tree (created on first use), no wine debug chatter, and
# the X display that scripts/test.sh started (or a throw-away one of our own).
#
# A test that moves the pointer or takes the focus (QZ_WINE_POINTER=1, set by
# qz_pointer_tests) runs in a lane that ctest gave it: its own X display and
# its own wine prefix, hence its own wineserver, desktop, foreground window and
# pointer. Lane k's display is the k-th word of QZ_WINE_LANE_DISPLAYS (or
# DISPLAY when that is unset); lane k's prefix is the build tree's
# wineprefix-lane<k>, so that no test without a lane shares its desktop.
# Without a lane (ctest given no resource file) such a test waits for the
# build tree's pointer lock instead, so that they still run one at a time.
#
# `wine-run.sh --environment EXE` prints the WINEPREFIX and DISPLAY a run of EXE would use, one
# NAME=value a line (for tools that start wine programs beside it).
set -euo pipefail

print_environment=
if [[ "${1:-}" == "--environment" ]]; then
  print_environment=1
  shift
fi
exe=$1
shift
build_dir=${QZ_WINE_BUILD_DIR:-}
if [[ -z "$build_dir" ]]; then
  # The test executables live somewhere under build/win64; find its root.
  build_dir=$(cd "$(dirname "$exe")" && pwd)
  while [[ "$build_dir" != "/" && ! -f "$build_dir/CMakeCache.txt" ]]; do
    build_dir=$(dirname "$build_dir")
  done
  # Not inside a build tree: keep the prefix in the user's cache instead.
  [[ "$build_dir" == "/" ]] && build_dir="${XDG_CACHE_HOME:-$HOME/.cache}/qz-wine" && mkdir -p "$build_dir"
fi

# ctest names the lane as "id:<k>,slots:1".
lane=
if [[ -n "${CTEST_RESOURCE_GROUP_0_WINE_LANE:-}" ]]; then
  lane=${CTEST_RESOURCE_GROUP_0_WINE_LANE#id:}
  lane=${lane%%,*}
  if [[ ! "$lane" =~ ^[0-9]+$ ]]; then
    echo "wine-run.sh: unexpected lane ${CTEST_RESOURCE_GROUP_0_WINE_LANE}" >&2
    exit 2
  fi
fi
# Every lane has a prefix of its own, apart from the one the tests without a lane share.
lane_suffix=
if [[ -n "$lane" ]]; then
  lane_suffix="-lane$lane"
fi

# QZ_WINE_LOGPIXELS asks for a prefix of its own whose system DPI is that value.
logpixels=${QZ_WINE_LOGPIXELS:-}
if [[ -n "$logpixels" ]]; then
  export WINEPREFIX="$build_dir/wineprefix-logpixels$logpixels$lane_suffix"
else
  export WINEPREFIX="$build_dir/wineprefix$lane_suffix"
fi
if [[ -n "$lane" && "$lane" != 0 && -z "${QZ_WINE_LANE_DISPLAYS:-}" ]]; then
  # Two lanes on one display would share its pointer.
  echo "wine-run.sh: lane $lane needs its display in QZ_WINE_LANE_DISPLAYS" >&2
  exit 2
fi
if [[ -n "$lane" && -n "${QZ_WINE_LANE_DISPLAYS:-}" ]]; then
  read -r -a lane_displays <<<"$QZ_WINE_LANE_DISPLAYS"
  if ((lane >= ${#lane_displays[@]})); then
    echo "wine-run.sh: lane $lane has no display in QZ_WINE_LANE_DISPLAYS ($QZ_WINE_LANE_DISPLAYS)" >&2
    exit 2
  fi
  export DISPLAY=${lane_displays[$lane]}
fi
if [[ -n "$print_environment" ]]; then
  echo "WINEPREFIX=$WINEPREFIX"
  [[ -z "${DISPLAY:-}" ]] || echo "DISPLAY=$DISPLAY"
  exit 0
fi
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installer dialogs on a headless machine.
export WINEDLLOVERRIDES="mscoree,mshtml="

# libX11's user lock can hang a wine process between its GL thread and a window call (see the file
# preloaded here); the library is built beside the prefixes, and swapped in whole when its source changes.
no_user_lock="$build_dir/x11-no-user-lock.so"
no_user_lock_source="$(cd "$(dirname "$0")/.." && pwd)/tools/wine/x11-no-user-lock.c"
if [[ ! "$no_user_lock" -nt "$no_user_lock_source" ]]; then
  gcc -shared -fPIC -O2 -o "$no_user_lock.$$" "$no_user_lock_source"
  mv -f "$no_user_lock.$$" "$no_user_lock"
fi
export LD_PRELOAD="$no_user_lock${LD_PRELOAD:+:$LD_PRELOAD}"

wine_bin=$(command -v wine64 || command -v wine)
lock="$WINEPREFIX.lock"
# The prefix's settings, named in its marker; a prefix with an older marker gets them too. wined3d runs
# its GL calls on the thread that makes them instead of handing them to a command-stream thread, which
# spins after every frame: under Xvfb's software GL that spinning cost more processor time than the
# drawing, and took it from the tests running beside.
prefix_settings="csmt-off"
(
  flock 9
  if [[ "$(cat "$WINEPREFIX/.qz-ready" 2>/dev/null)" != "$prefix_settings" ]]; then
    mkdir -p "$WINEPREFIX"
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      "$wine_bin" wineboot --init >/dev/null 2>&1 || true
    fi
    if [[ -n "$logpixels" ]]; then
      "$wine_bin" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$logpixels" /f >/dev/null 2>&1
    fi
    "$wine_bin" reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w || true
    echo "$prefix_settings" >"$WINEPREFIX/.qz-ready"
  fi
  # The first wine process of a server starts the prefix's system processes (services, the desktop), and
  # they keep that process's stderr until the server ends: a test's output pipe held so makes ctest wait
  # out the test's time-out after it has passed. So a new server gets them from a process of its own with
  # no test's output, and stays up for a while between tests (test.sh ends it). Neither may keep the lock's
  # descriptor. Without a display (the xvfb-run path below) the first test still starts them.
  if [[ -n "${DISPLAY:-}" ]] && wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine_bin" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$lock"

# The lock stays held by the test's wine processes until the last of them ends. The prefix's server and
# system processes are already running (above), so none of them inherits it. (Without a display each run
# has a throw-away one of its own and needs no lock.)
if [[ -z "$lane" && "${QZ_WINE_POINTER:-}" == 1 && -n "${DISPLAY:-}" ]]; then
  exec 8>"$build_dir/wine-pointer.lock"
  flock 8
fi

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$wine_bin" "$exe" "$@"
fi
exec "$wine_bin" "$exe" "$@"
