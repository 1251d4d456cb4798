#!/usr/bin/env bash
# The demo's Manager part, run by demo.sh in its Wine prefix (WINEPREFIX and
# DISPLAY set, programs in a virtual desktop so that Wine draws the frames):
# starts Manager.exe, photographs the splash, the main window on the
# background-image page, switches to the recordings page and back, opens the
# about box from the system menu and closes it with a click, then EXIT. The
# screenshots go to build/screenshots/demo-manager-*.png.
#   demo-manager.sh TOP
set -euo pipefail
top=$1
bin="$top/build/win/bin"
shots="$top/build/screenshots"
mkdir -p "$shots"

drive() { wine "$bin/windriver.exe" "$@" | tr -d '\r'; }
shot() { # WINDOW NAME: a screenshot of the window (or "screen")
  drive screenshot "$1" "$(winepath -w "$shots/demo-manager-$2.png")" >/dev/null
  echo "screenshot: $shots/demo-manager-$2.png"
}

wine "$bin/Manager.exe" >/dev/null 2>&1 &
drive -t 30000 find "class=SplashScreenExClass" >/dev/null
# The splash lives 2.7 s: the X server's own screenshot is quicker than the driver's.
"$top/cmake/screenshot.sh" demo-manager-splash "$shots" >/dev/null
echo "screenshot: $shots/demo-manager-splash.png"
main=$(drive -t 30000 find "class=#32770,title=VT-MANAGER  >  BACKGROUND IMAGE" | head -1)
drive -t 15000 gone "visible=0,class=SplashScreenExClass" || true
echo "title: $(drive text "$main")"
shot "$main" background

drive mouse "$main" 1003   # RECORD, with the mouse
drive wait-text "$main" "VT-MANAGER  >  RECORD"
echo "RECORD clicked; title: $(drive text "$main")"
sleep 1
shot "$main" record

drive mouse "$main" 1002   # BACKGROUND IMAGE
drive wait-text "$main" "VT-MANAGER  >  BACKGROUND IMAGE"
echo "BACKGROUND IMAGE clicked; title: $(drive text "$main")"

drive syscommand "$main" 16  # "About VT-MANAGER..." of the system menu
about=$(drive find "class=#32770,title=" | head -1)
sleep 1
shot screen about
drive mouse "$about" at=300,100
drive gone "$about" && echo "about box closed by a click"

drive mouse "$main" 1001   # EXIT
drive gone "$main" && echo "EXIT: the Manager has ended"
