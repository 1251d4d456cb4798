#!/usr/bin/env bash
# The Manager's background-image page, driven by the window driver as a user
# would: a folder of sample pictures on the Wine desktop ("VT demo"), one
# picture previewed, all checked through the list's menu, SAVE MY PC, the card
# folder ("SD card" on the desktop) picked in the picker; the EBJ files are
# then copied to demo-out/card/BACKGROUND/. Real folders, not links: the
# picker refuses links as it refuses shortcuts. Screenshots in
# build/screenshots/.
# Called by tools/demo.sh; runs on its own as well.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$top/build/win/bin"
out="$top/demo-out"
shots="$top/build/screenshots"
export WINEPREFIX="${WINEPREFIX:-$top/build/win/demo-prefix}" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"

xvfb_pid=""
main=""
cleanup() {
  if [ -n "$main" ]; then wine "$bin/windriver.exe" click "$main" 1001 >/dev/null 2>&1 || true; fi
  if [ -n "$xvfb_pid" ]; then
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$desktop" ]; then rm -rf "$desktop/VT demo" "$desktop/SD card"; fi
}
desktop=""
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$top/cmake/xvfb.sh"
  start_xvfb
  xvfb_pid=$XVFB_PID
fi
[ -f "$WINEPREFIX/.vt-ready" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w; touch "$WINEPREFIX/.vt-ready"; }

drive() { wine "$bin/windriver.exe" "$@" | tr -d '\r'; }
win() { printf 'Z:%s' "$1" | tr / '\\'; }

echo "== Manager: the background-image page"
desktop=$(winepath -u "$(wine cmd /c 'echo %USERPROFILE%' | tr -d '\r')\\Desktop" 2>/dev/null)
[ -n "$desktop" ] || { echo "no Wine desktop folder" >&2; exit 1; }
rm -rf "$out/card/BACKGROUND" "$desktop/VT demo" "$desktop/SD card"
mkdir -p "$out/card" "$shots" "$desktop/VT demo" "$desktop/SD card"
(cd "$desktop/VT demo"
  convert -size 1920x1080 -seed 5 plasma:steelblue-gold -quality 90 beach.day.jpg
  convert -size 1600x1200 -seed 9 plasma:orange-purple -quality 90 concert.jpg
  convert -size 400x400 -depth 8 radial-gradient:orange-purple logo.png
  convert -size 800x600 -depth 8 gradient:navy-skyblue BMP3:sunset.bmp
  convert -size 600x900 -depth 8 gradient:darkgreen-lightyellow -compress lzw portrait.tif
  echo "just some notes" >notes.txt)

wine "$bin/Manager.exe" >/dev/null 2>&1 &
sleep 1
title="VT-MANAGER  >  BACKGROUND IMAGE"
main=$(drive -t 30000 find "$title" | head -1)
sleep 3  # the splash fades out
# Step 1: the folder in the tree (typing its name selects it).
drive chars "$main" 1005 "VT demo"
sleep 3
drive mouse "$main" 1006 at=60,8
sleep 2
drive screenshot "$main" "$shots/demo-background-preview.png"
echo "screenshot: $shots/demo-background-preview.png"
# All checked through the list's menu ("Select All").
drive mouse "$main" 1006 at=60,30 button=right
sleep 1
drive screenshot screen "$shots/demo-background-menu.png"
drive keys "$main" DOWN ENTER || true
sleep 1
# Step 2: SAVE MY PC; the picker opens at "VT demo": type "SD card".
drive click "$main" 1007
picker="Please select \"Removable Disk.\" (the SD card folder)"
drive -t 20000 find "$picker" >/dev/null
sleep 1
drive chars "$picker" class=SysTreeView32 "SD card"
sleep 1
drive screenshot "$picker" "$shots/demo-background-picker.png"
echo "screenshot: $shots/demo-background-picker.png"
drive click "$picker" 1
sleep 3
box=$(drive -t 60000 find "class=#32770,title=$title" | grep -v "^$main$" | head -1)
echo "message: $(drive text "$box" 65535 | tr '\n' ' ')"
drive screenshot screen "$shots/demo-background-saved.png"
drive keys "$box" ENTER
mkdir -p "$out/card/BACKGROUND"
cp "$desktop/SD card/BACKGROUND/"*.ebj "$out/card/BACKGROUND/"
echo "card/BACKGROUND:"
ls -l "$out/card/BACKGROUND" | tail -n +2
drive click "$main" 1001
main=""
