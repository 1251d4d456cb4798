#!/usr/bin/env bash
# Every window of the three programs and of both setups on a high-DPI screen:
#   tools/dpi-shots.sh [DPI]          (default 144: Windows' 150 %)
# Runs them in a Wine prefix of its own (build/win/dpi-prefix, its LogPixels
# set to DPI), in a virtual desktop on a private Xvfb, and saves a screenshot
# of each window as build/screenshots/dpi/DPI-NAME.png, to be looked at.
#
# Wine shows a program that is not DPI-aware at the real DPI: its fonts and
# dialog units grow, its bitmaps do not. So does Windows 7 at 125 % ("XP
# style" scaling); Windows 8 and later stretch such a program's window
# instead. What looks right here looks right there.
#
# Needs the Windows build and the medium (make build, make medium); not a
# part of make test.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dpi=${1:-144}
bin="$top/build/win/bin"
medium="$top/build/win/medium"
shots="$top/build/screenshots/dpi"
clip="$top/build/win/fixtures/video/clip.mp4"
for f in "$bin/Manager.exe" "$bin/ZephraEncoder.exe" "$bin/VT_Installer.exe" "$bin/windriver.exe" \
         "$medium/Files/InstVtManger.exe" "$clip"; do
  [ -e "$f" ] || { echo "dpi-shots: $f is missing: make build and make medium first" >&2; exit 1; }
done
mkdir -p "$shots"
rm -f "$shots/$dpi"-*.png

export WINEPREFIX="$top/build/win/dpi-prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
# A private Xvfb as large as a laptop's screen at 150 %.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 n <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
rm -f "$fifo"
export DISPLAY=":$n"

"$top/cmake/wine-prefix.sh"  # wineboot and the fonts, once
"$top/cmake/wine-marlett.sh"  # the frames' buttons
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1920x1200 /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
  /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg delete 'HKCU\Software\Veltrane' /f >/dev/null 2>&1 || true  # the Encoder's first start
wineserver -k >/dev/null 2>&1 || true
wineserver -w || true

drive() { wine "$bin/windriver.exe" "$@" | tr -d '\r'; }
find1() { drive -t 30000 find "$1" | head -1; }
shot() { # WINDOW NAME: the window as the screen shows it
  local r x y width height
  r=$(drive rect "$1") || return 0
  read -r x y width height <<<"$r"
  sleep 1
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$shots/$dpi-$2.png"
  echo "$shots/$dpi-$2.png"
}
win() { printf 'Z:%s' "$1" | tr / '\\'; }

# VT_Installer, and its message when a second one starts.
(cd "$medium" && wine VT_Installer.exe >/dev/null 2>&1 &)
launcher=$(find1 "class=#32770,title=VT Installer")
shot "$launcher" installer
(cd "$medium" && wine VT_Installer.exe >/dev/null 2>&1 &)
box=$(find1 "class=#32770,title=VT_Installer")
shot "$box" installer-running
drive click "$box" 1 >/dev/null || drive close "$box" >/dev/null || true
drive click "$launcher" 2 >/dev/null

# VT Manager: both pages (the recordings page against the microphone
# simulator, a list fetched), the folder picker, the about box.
store=$(mktemp -d)
"$top/tools/micsim/make-demo-store.sh" "$store/store" >/dev/null
wine reg add 'HKLM\SOFTWARE\Veltrane' /v KELVORA_USB_DRIVER_VER /t REG_DWORD /d 3 /f >/dev/null 2>&1
pipe='\\.\pipe\vtmic-dpi'
wine "$bin/micsim.exe" --pipe "$pipe" "$(win "$store/store")" >/dev/null 2>&1 &
micsim_pid=$!
# (The splash, a picture of its own size at any DPI, is a layered window,
# which Wine's virtual desktop does not show: tests/manager photographs it.)
(VT_DEVICE_PATH=$pipe wine "$bin/Manager.exe" >/dev/null 2>&1 &)
main=$(find1 "class=#32770,title=VT-MANAGER  >  BACKGROUND IMAGE")
drive -t 15000 gone "visible=0,class=SplashScreenExClass" >/dev/null || true
shot "$main" manager-background
drive click "$main" 1003 >/dev/null
drive wait-text "$main" "VT-MANAGER  >  RECORD" >/dev/null
drive click "$main" 1018 >/dev/null  # LIST
for _ in $(seq 100); do
  [ "$(drive rows "$main" 1015 | wc -l)" -ge 3 ] && break
  sleep 0.2
done
drive select-row "$main" 1015 0 >/dev/null
sleep 1
shot "$main" manager-record
drive command "$main" 32772 >/dev/null  # Select All
drive post-click "$main" 1017 >/dev/null  # SAVE: the folder picker
picker=$(find1 "class=#32770,title=Please select folder.")
shot "$picker" manager-folder-picker
drive click "$picker" 2 >/dev/null
drive -t 10000 gone "$picker" >/dev/null || true
sleep 1
drive syscommand "$main" 16 >/dev/null
about=$(find1 "class=#32770,title=")
shot "$about" manager-about
drive mouse "$about" at=300,100 >/dev/null || drive close "$about" >/dev/null
drive click "$main" 1001 >/dev/null
drive -t 10000 gone "$main" >/dev/null || true
kill "$micsim_pid" 2>/dev/null || true
rm -rf "$store"

# Zephra Encoder on its first start: the start picture, the about box, the
# file page with a dropped clip, the conversion and its summary.
work=$(mktemp -d)
# (The process id through a file: the wineserver keeps the driver's output open.)
wine "$bin/windriver.exe" start "$(win "$bin/ZephraEncoder.exe")" >"$work/pid"
pid=$(tr -d '\r\n' <"$work/pid")
start=$(find1 "class=#32770,pid=$pid,title=")
shot "$start" encoder-start
main=$(find1 "class=#32770,pid=$pid,title=Zephra Encoder 1.0.0.1")
drive -t 15000 gone "$start" >/dev/null || true
about=$(find1 "class=#32770,pid=$pid,title=")
shot "$about" encoder-about
drive click "$about" 1 >/dev/null
cp "$clip" "$work/clip.mp4"
drive drop "$main" "$(win "$work/clip.mp4")" >/dev/null
sleep 1
shot "$main" encoder-file-page
drive click "$main" 1004 >/dev/null  # Convert
sleep 2
shot "$main" encoder-progress-page
summary=$(drive -t 120000 find "class=#32770,pid=$pid,title=ZephraEncoder" | head -1)
shot "$summary" encoder-summary
drive click "$summary" 1 >/dev/null || drive close "$summary" >/dev/null
shot "$main" encoder-converted
drive click "$main" 1004 >/dev/null  # Exit
drive -t 10000 gone "$main" >/dev/null || true
rm -rf "$work"

# The setups' wizards, page by page; VT Manager's installed and uninstalled.
wizard_pages() { # SETUP CAPTION NAME NEXT...: a shot of each page, then the buttons in turn
  local setup=$1 caption=$2 name=$3 page=1 w
  shift 3
  (wine "$medium/Files/$setup" >/dev/null 2>&1 &)
  w=$(find1 "class=#32770,title=$caption")
  for next in "$@"; do
    drive -t 60000 wait-text "$w" 1 "$next" >/dev/null
    shot "$w" "$name-$page"
    drive click "$w" 1 >/dev/null
    page=$((page + 1))
  done
  echo "$w"
}
w=$(wizard_pages InstVtManger.exe "VT Manager Setup" setup-manager "&Next >" "&Next >" "&Install" | tail -1)
drive -t 60000 wait-text "$w" 1 "&Finish" >/dev/null
shot "$w" setup-manager-4-finish
drive click "$w" 1203 >/dev/null  # "Run VT Manager" off
drive click "$w" 1 >/dev/null
drive -t 10000 gone "$w" >/dev/null || true
(wine "C:\\Program Files\\Veltrane\\VT Manager\\Uninstall.exe" >/dev/null 2>&1 &)
u=$(find1 "class=#32770,title=VT Manager Uninstall ")  # NSIS puts a blank after it
drive -t 30000 wait-text "$u" 1 "&Uninstall" >/dev/null
shot "$u" uninstall-manager-1
drive click "$u" 1 >/dev/null
drive -t 60000 wait-text "$u" 1 "&Close" >/dev/null
shot "$u" uninstall-manager-2
drive click "$u" 1 >/dev/null
w=$(wizard_pages InstZephraEnc.exe "Zephra Encoder Setup" setup-encoder "&Next >" "I &Agree" "&Next >" | tail -1)
shot "$w" setup-encoder-4-folder
drive click "$w" 2 >/dev/null
box=$(drive -t 5000 find "class=#32770,title=Zephra Encoder Setup" | tail -1 || true)
[ -n "$box" ] && [ "$box" != "$w" ] && drive click "$box" 6 >/dev/null || true

echo "screenshots: $shots/$dpi-*.png"
