#!/usr/bin/env bash
# The recordings page of the real Manager.exe, driven as a user would with the
# window driver (called by tools/demo.sh, which sets up Wine and the display):
# micsim serves the demo store, the USB driver's version is in the demo
# prefix's registry; on the RECORD page: LIST, one row's details, check all,
# SAVE into demo-out/recordings-gui/, PLAY one recording for a few seconds
# (recorded from the demo's sound card when it has one: demo-record-play.wav
# and its spectrogram), screenshots, EXIT.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$top/build/win/bin"
out="$top/demo-out"
shots="$top/build/screenshots"
: "${WINEPREFIX:?run it from tools/demo.sh}"
win() { printf 'Z:%s' "$1" | tr / '\\'; }
# shellcheck source=cmake/pulse.sh
. "$top/cmake/pulse.sh"
drive() { wine "$bin/windriver.exe" "$@" | tr -d '\r'; }

printf '\n== %s\n' "Manager: the recordings page against micsim, driven by the window driver"
store="$out/store-gui"
rm -rf "$store" "$out/recordings-gui" && mkdir -p "$out/recordings-gui" "$shots"
"$top/tools/micsim/make-demo-store.sh" "$store"
wine reg add 'HKLM\SOFTWARE\Veltrane' /v KELVORA_USB_DRIVER_VER /t REG_DWORD /d 3 /f >/dev/null 2>&1
pipe='\\.\pipe\vtmic-demo-gui'
# A slow device (64 KiB each 150 ms, about 440 KB/s), so that the save of the
# small demo store can be seen under way.
wine "$bin/micsim.exe" --pipe "$pipe" --slow-read 150 "$(win "$store")" >/dev/null 2>&1 &
micsim_pid=$!
manager_pid=""
stop() {
  [ -n "$manager_pid" ] && kill "$manager_pid" 2>/dev/null || true
  kill "$micsim_pid" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 50); do
  VT_DEVICE_PATH=$pipe wine "$bin/vtmtool.exe" list >/dev/null 2>&1 && break
  sleep 0.2
done

VT_DEVICE_PATH=$pipe wine "$bin/Manager.exe" >/dev/null 2>&1 &
manager_pid=$!
main=$(drive -t 30000 find "class=#32770,title=VT-MANAGER  >  BACKGROUND IMAGE" | head -1)
drive -t 15000 gone "class=SplashScreenExClass,visible=0" || true
drive click "$main" 1003
drive wait-text "$main" "VT-MANAGER  >  RECORD"
echo "RECORD page; LIST:"
drive click "$main" 1018
for _ in $(seq 100); do
  [ "$(drive rows "$main" 1015 | wc -l)" -ge 3 ] && break
  sleep 0.2
done
drive rows "$main" 1015 | sed 's/^/  /'
drive select-row "$main" 1015 0
sleep 1.5
echo "details of the first row:"
drive text "$main" 1024 | sed '/^$/d; s/^/ /'

echo "Select All, SAVE into demo-out/recordings-gui/"
drive command "$main" 32772
drive post-click "$main" 1017
picker=$(drive -t 20000 find "class=#32770,title=Please select folder." | head -1)
drive screenshot "$picker" "$shots/demo-record-picker.png" >/dev/null
drive browse-select "$picker" "$(win "$out/recordings-gui")"
sleep 0.5
drive post-click "$picker" 1
sleep 0.3
drive screenshot "$main" "$shots/demo-record-saving.png" >/dev/null
box=""
for _ in $(seq 100); do
  box=$(drive -t 0 find "class=#32770,title=VT-MANAGER  >  RECORD" 2>/dev/null | grep -vx "$main" | head -1 || true)
  [ -n "$box" ] && break
  sleep 0.2
done
echo "message: $(drive text "$box" 65535)"
drive screenshot "$main" "$shots/demo-record-saved.png" >/dev/null
drive click "$box" 1
(cd "$out/recordings-gui" && for f in *; do
  printf '  %-14s %8d bytes  %s\n' "$f" "$(stat -c %s "$f")" \
    "$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration -of csv=p=0 "$f")"
done)

echo "PLAY the first recording for a few seconds"
drive check-row "$main" 1015 0 1
# What the sound card plays meanwhile, when the demo has one (tools/demo.sh).
heard=""
if [ -n "${PULSE_SERVER:-}" ] && listen_start "$shots/demo-record-play.wav"; then heard=1; fi
drive click "$main" 1022
sleep 4
echo "status: $(drive text "$main" 1027)"
drive screenshot "$main" "$shots/demo-record-playing.png" >/dev/null
drive click "$main" 1022
sleep 1
if [ -n "$heard" ]; then
  listen_stop
  spectrogram "$shots/demo-record-play.wav" "$shots/demo-record-play-spectrogram.png" \
    "PLAY of Moon River, as the sound card played it; PLAY again stops it"
  echo "heard: $shots/demo-record-play.wav; seen: $shots/demo-record-play-spectrogram.png"
  if [ "${VT_DEMO_DOCS:-}" = 1 ]; then  # for the README, when asked
    cp "$shots/demo-record-play-spectrogram.png" "$top/docs/manager-play-sound.png"
  fi
fi
drive post-click "$main" 1001
wait "$manager_pid" 2>/dev/null || true
manager_pid=""
echo "screenshots: $shots/demo-record-*.png"
