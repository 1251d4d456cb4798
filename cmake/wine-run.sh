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

status=0
wine "$@" || status=$?
exit $status
