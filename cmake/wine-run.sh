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

xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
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
