#!/usr/bin/env bash
# Runs the Windows tests under Wine:   ctest-win.sh [CTEST ARGS...]
# (WINEPREFIX and a DISPLAY set: `make test-win` runs it through
# with-display.sh.)
#
# One Wine for the whole run. The prefix is made, and the server that made it
# gone, before any test starts. Then one persistent wineserver and Wine's own
# processes (services, the desktop, held open by desktop_keeper) are started
# here, with their output going to build/logs/wine-server.log, and live until
# the run ends. Otherwise the test program that happened to start them would
# hand them its output pipe, and CTest would wait for that pipe long after the
# program had passed; and a server that ends between two tests refuses the
# next one ("a wine server seems to be running, but I cannot connect to it").
set -uo pipefail
: "${WINEPREFIX:?}"
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$top/build/win/bin"
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
wine_log="$top/build/logs/wine-server.log"
mkdir -p "$(dirname "$wine_log")"

# The sound card of the run: a private sound server (cmake/pulse.sh) that
# every Wine program started from here plays into, so that the programs' wave
# output and PlaySound meet a real device. Tests that listen have one each.
# shellcheck source=cmake/pulse.sh
. "$top/cmake/pulse.sh"
start_pulse "$top/build/sound/run" ||
  echo "ctest-win: no sound server: the programs run without a sound device, the sound tests skip"
trap 'stop_pulse' EXIT

echo "ctest-win: preparing the Wine prefix $WINEPREFIX"
"$top/cmake/wine-prefix.sh" >"$wine_log" 2>&1 || { cat "$wine_log"; exit 1; }
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1; stop_pulse' EXIT
wineserver -p </dev/null >>"$wine_log" 2>&1
wine "$bin/desktop_keeper.exe" </dev/null >>"$wine_log" 2>&1 &
# Returns once Wine's processes and the desktop are up (it lists windows).
wine "$bin/windriver.exe" windows all </dev/null >>"$wine_log" 2>&1 \
  || { echo "ctest-win: Wine did not start"; cat "$wine_log"; exit 1; }

# Four tests at a time at most, however many cores the machine has (a -j in
# the arguments takes its place): every test shares the one Wine server and
# desktop, and with fifteen at once, on a machine of fifteen cores, the server
# crashed now and then and tests hung waiting on one another. The tests that
# take turns with the screen set the run's length, and four keep them going.
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
ctest --preset win -j "$jobs" --output-junit "$top/build/win/Testing/ctest-win.xml" "$@"
