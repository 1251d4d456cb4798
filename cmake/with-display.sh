#!/usr/bin/env bash
# Runs a command with a display: the caller's DISPLAY, or a private Xvfb
# started for the command and stopped after it (by process id).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
# shellcheck source=cmake/xvfb.sh
. "$here/xvfb.sh"
start_xvfb
status=0
"$@" || status=$?
if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
kill "$XVFB_PID" 2>/dev/null || true
wait "$XVFB_PID" 2>/dev/null || true
exit $status
