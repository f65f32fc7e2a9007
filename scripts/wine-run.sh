#!/usr/bin/env bash
# Runs one Windows executable under wine for the win64 tests: a wine prefix
# private to the build tree (created on first use), no wine debug chatter, and
# the X display that scripts/test.sh started (or a throw-away one of our own).
set -euo pipefail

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

# QZ_WINE_LOGPIXELS asks for a prefix of its own whose system DPI is that value.
logpixels=${QZ_WINE_LOGPIXELS:-}
if [[ -n "$logpixels" ]]; then
  export WINEPREFIX="$build_dir/wineprefix-logpixels$logpixels"
else
  export WINEPREFIX="$build_dir/wineprefix"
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
(
  flock 9
  if [[ ! -f "$WINEPREFIX/.qz-ready" ]]; then
    mkdir -p "$WINEPREFIX"
    "$wine_bin" wineboot --init >/dev/null 2>&1 || true
    if [[ -n "$logpixels" ]]; then
      "$wine_bin" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$logpixels" /f >/dev/null 2>&1
    fi
    wineserver -w || true
    touch "$WINEPREFIX/.qz-ready"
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

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$wine_bin" "$exe" "$@"
fi
exec "$wine_bin" "$exe" "$@"
