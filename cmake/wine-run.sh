#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR).
#   wine-run.sh --prefix DIR PROGRAM.exe [ARGS...]
# Uses the project-local 64-bit prefix DIR (made once), WINEDEBUG=-all, and a
# private Xvfb display when DISPLAY is not set. Never touches ~/.wine.
set -euo pipefail

[ "${1:-}" = "--prefix" ] || { echo "usage: wine-run.sh --prefix DIR PROGRAM [ARGS...]" >&2; exit 2; }
prefix=$2
shift 2

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A display of the program's own: with no DISPLAY at all (a test run by hand),
# or when its tests read pictures only the screen has (VT_OWN_DISPLAY=1, set
# by CTest for a test program marked OWN_DISPLAY). Wine draws each process's
# windows on the display it was started with, so what such a test reads from
# the screen is its own programs' windows, never those of a test beside it;
# the Wine server and its desktop stay shared.
xvfb_pid=""
own_server=0
sound_dir=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    if [ "$own_server" -eq 1 ]; then wineserver -k >/dev/null 2>&1 || true; fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$sound_dir" ]; then
    stop_pulse
    rm -rf "$sound_dir"
  fi
}
trap cleanup EXIT

# A test program that listens (VT_OWN_SOUND=1, its tests marked SOUND) has a
# sound server of its own, for the same reason: what it records is what its
# programs played, nothing another test played at the same time.
if [ "${VT_OWN_SOUND:-0}" = 1 ]; then
  # shellcheck source=cmake/pulse.sh
  . "$here/pulse.sh"
  sound_dir="$here/../build/sound/test-$$"
  start_pulse "$sound_dir" || echo "wine-run: no sound server: the sound tests skip" >&2
fi

if [ -z "${DISPLAY:-}" ] || [ "${VT_OWN_DISPLAY:-0}" = 1 ]; then
  [ -z "${DISPLAY:-}" ] && own_server=1
  # shellcheck source=cmake/xvfb.sh
  . "$here/xvfb.sh"
  start_xvfb
  xvfb_pid=$XVFB_PID
fi

# Make the prefix once; parallel tests wait for the first to finish.
"$here/wine-prefix.sh"

# The program writes into files, which are passed on here: Wine hands a
# program's Unix output on to every process it starts, a console's
# conhost.exe among them, and one that outlived the program (they can, by
# minutes) kept CTest waiting on the pipe long after the program had ended.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"; cleanup' EXIT
exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-  # nothing of CTest's beyond the output
run() {
  : >"$out"; : >"$err"
  wine "$@" </dev/null >"$out" 2>"$err" &
  pid=$!
  # Shows the output as it comes, and ends with the program.
  tail -n +1 -s 0.2 -f --pid="$pid" "$out"
  status=0
  wait "$pid" || status=$?
}
run "$@"
# Now and then, on a busy machine, Wine fails to start a program: it ends at
# once with a failure and not a word on either stream. Every test program
# prints something, so that is a start that never happened; one more try.
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-run: $1 ended with $status before printing anything; starting it again" >&2
  run "$@"
fi
cat "$err" >&2
exit $status
