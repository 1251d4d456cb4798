#!/usr/bin/env bash
# The demo, under Wine (a private Xvfb when there is no display):
#  1. recordings without hardware: makes a demo store with ffmpeg, starts the
#     microphone simulator micsim, lists and saves its recordings with vtmtool
#     into demo-out/recordings/, stops micsim by its process id;
#  2. background pictures: converts sample pictures made by ImageMagick into
#     EBJ files in demo-out/card/BACKGROUND/;
#  3. video: zetool converts a short video made by ffmpeg (with a Korean SAMI
#     subtitle beside it) with our own bin\mplayer.exe and bin\mencoder.exe
#     (on FFmpeg's libraries, their DLLs beside them); ffprobe shows the result;
#  4. VT_Installer with a demo Files folder: clicks "Install USB Driver" and
#     saves a screenshot; then the real installation medium (setup/): the
#     launcher at its root starting VT Manager's setup wizard, the Encoder's
#     wizard on a Korean system (screenshots), both programs installed
#     silently, VT Manager started from its Start-menu shortcut (screenshot),
#     both uninstalled;
#  5. Manager (tools/demo-manager.sh): both pages and the about box;
#  6. Zephra Encoder (tools/demo-encoder.sh): the program in English and in
#     Korean, with screenshots;
#  7. Manager's recordings page (tools/demo-record.sh): LIST, SAVE and PLAY
#     against micsim in the real Manager.exe, with screenshots.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$top/build/win/bin"
out="$top/demo-out"
shots="$top/build/screenshots"
# Every folder the demo writes into is made here, so that a fresh clone's
# first `make demo` needs nothing an earlier run or `make test` left behind.
mkdir -p "$out" "$shots"
# A prefix of the demo's own whose programs all run in one Wine virtual desktop:
# Wine then draws the window frames itself (a private Xvfb has no window manager).
export WINEPREFIX="$top/build/win/demo-prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

say() { printf '\n== %s\n' "$*"; }

xvfb_pid=""
# shellcheck source=cmake/pulse.sh
. "$top/cmake/pulse.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  listen_stop
  stop_pulse
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$top/cmake/xvfb.sh"
  start_xvfb
  xvfb_pid=$XVFB_PID
fi
# A sound card of the demo's own (a private sound server, started before any
# Wine program): what the programs play is recorded into build/screenshots/
# and drawn as spectrograms there (tools/demo-record.sh, demo-encoder.sh).
wineserver -k >/dev/null 2>&1 || true
start_pulse "$top/build/sound/demo" || echo "no sound server: the demo plays without a sound card"
if [ ! -f "$WINEPREFIX/.vt-ready" ]; then
  echo "making the demo's Wine prefix (once)"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.vt-ready"
fi
"$top/cmake/wine-marlett.sh"  # the frames' buttons
fonts_mark="$WINEPREFIX/.vt-fonts-$(md5sum "$top/cmake/wine-fonts.sh" | cut -c1-12)"
if [ ! -f "$fonts_mark" ]; then  # Korean and the common Windows faces
  "$top/cmake/wine-fonts.sh"
  touch "$fonts_mark"
fi

win() { # a Unix path as Wine sees it
  printf 'Z:%s' "$1" | tr / '\\'
}

say "Recordings: micsim serves a demo store, vtmtool lists and saves"
rm -rf "$out/store" "$out/recordings" && mkdir -p "$out/recordings"
"$top/tools/micsim/make-demo-store.sh" "$out/store"
pipe='\\.\pipe\vtmic-demo'
wine "$bin/micsim.exe" --pipe "$pipe" "$(win "$out/store")" &
micsim_pid=$!
for _ in $(seq 50); do  # until the pipes are there
  VT_DEVICE_PATH=$pipe wine "$bin/vtmtool.exe" list >/dev/null 2>&1 && break
  sleep 0.2
done
echo "\$ vtmtool list"
VT_DEVICE_PATH=$pipe wine "$bin/vtmtool.exe" list | tr -d '\r'
echo "\$ vtmtool save demo-out/recordings"
VT_DEVICE_PATH=$pipe wine "$bin/vtmtool.exe" save "$(win "$out/recordings")" | tr -d '\r'
kill "$micsim_pid" 2>/dev/null || true
wait "$micsim_pid" 2>/dev/null || true
echo "micsim stopped; saved:"
(cd "$out/recordings" && for f in *; do
  printf '  %-14s %8d bytes  %s\n' "$f" "$(stat -c %s "$f")" \
    "$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration -of csv=p=0 "$f")"
done)

say "Background pictures: vtmtool ebj"
rm -rf "$out/pictures" "$out/card" && mkdir -p "$out/pictures" "$out/card"
(cd "$out/pictures"
  convert -size 1920x1080 -seed 5 plasma:steelblue-gold -quality 90 beach.day.jpg
  convert -size 400x400 -depth 8 radial-gradient:orange-purple logo.png
  convert -size 800x600 -depth 8 gradient:navy-skyblue BMP3:sunset.bmp
  convert -size 600x900 -depth 8 gradient:darkgreen-lightyellow -compress lzw portrait.tif
  echo "just some notes" >notes.txt)
echo "\$ vtmtool ebj demo-out/card beach.day.jpg logo.png sunset.bmp portrait.tif notes.txt"
(cd "$out/pictures" && wine "$bin/vtmtool.exe" ebj "$(win "$out/card")" \
  beach.day.jpg logo.png sunset.bmp portrait.tif notes.txt | tr -d '\r') || true
ls -l "$out/card/BACKGROUND" | tail -n +2

say "Video: zetool converts a clip with our mplayer.exe and mencoder.exe"
rm -rf "$out/encoder" && mkdir -p "$out/encoder/bin" "$out/encoder/videos"
cp "$bin/zetool.exe" "$out/encoder/"
cp -r "$bin/bin/." "$out/encoder/bin/"
(cd "$out/encoder/videos"
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=24000/1001:duration=6" \
    -f lavfi -i "sine=frequency=523:duration=6" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest party.mp4
  printf '<SAMI>\n<BODY>\n<SYNC Start=0><P Class=KRCC>Sing along! 함께 불러요\n<SYNC Start=3000><P Class=KRCC>Second verse 두 번째 절\n</BODY>\n</SAMI>\n' |
    iconv -f UTF-8 -t CP949 >party.smi)
echo "\$ zetool identify party.mp4"
wine "$out/encoder/zetool.exe" identify "$(win "$out/encoder/videos/party.mp4")" | tr -d '\r'
echo "\$ zetool convert --quality normal party.mp4"
wine "$out/encoder/zetool.exe" convert --quality normal "$(win "$out/encoder/videos/party.mp4")" | tr -d '\r' | grep -v '%$' || true
echo "ffprobe of the result:"
ffprobe -v error -show_entries stream=codec_type,codec_name,codec_tag_string,width,height,sample_rate \
  -of compact=p=0 "$out/encoder/videos/VT_party.mp4.avi" | sed 's/^/  /'
ffmpeg -nostdin -v error -y -ss 4 -i "$out/encoder/videos/VT_party.mp4.avi" -frames:v 1 \
  "$shots/demo-video-frame.png"
echo "a frame at 4 s, with its burnt-in subtitle: build/screenshots/demo-video-frame.png"

say "VT_Installer with a demo Files folder"
rm -rf "$out/installer" && mkdir -p "$out/installer/Files"
for name in InstUsbDrv.exe InstVtManger.exe InstZephraEnc.exe; do
  cp "$bin/demo_setup.exe" "$out/installer/Files/$name"
done
cp "$bin/VT_Installer.exe" "$out/installer/"
(cd "$out/installer" && wine VT_Installer.exe >/dev/null 2>&1 &)
wine "$bin/wclick.exe" "VT Installer" 1000
echo "clicked \"Install USB Driver\""
sleep 3
shot=$("$top/cmake/screenshot.sh" demo-installer)
echo "screenshot: $shot"
# Closed, so that they do not stand behind the other programs' pictures.
wine taskkill /f /im InstUsbDrv.exe >/dev/null 2>&1 || true
wine "$bin/windriver.exe" close "VT Installer" >/dev/null 2>&1 || true
wine "$bin/windriver.exe" -t 5000 gone "VT Installer" >/dev/null 2>&1 || true

say "The installation medium: both programs installed from it, started from the Start menu, uninstalled"
"$top/setup/make-medium.sh" "$top/build/win" | sed 's/^/  /'
medium="$top/build/win/medium"
programs="C:\\Program Files\\Veltrane"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Veltrane"
echo "\$ Files\\InstZephraEnc.exe /S"
wine "$medium/Files/InstZephraEnc.exe" /S && echo "  exit code 0"
echo "  installed: $(cd "$WINEPREFIX/drive_c/Program Files/Veltrane/Zephra Encoder" && ls | tr '\n' ' ')"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZephraEncoder' 2>/dev/null |
  tr -d '\r' | grep -E 'DisplayName|DisplayVersion|Publisher|QuietUninstallString' | sed 's/^ */  /'
# The launcher at the medium's root, "Install VT Manager": the wizard.
(cd "$medium" && wine VT_Installer.exe >/dev/null 2>&1 &)
wine "$bin/wclick.exe" "VT Installer" 1001
wine "$bin/windriver.exe" -t 30000 find "VT Manager Setup" >/dev/null 2>&1 || true
sleep 2
shot=$("$top/cmake/screenshot.sh" demo-setup-wizard)
echo "the setup's wizard: $shot"
wine taskkill /f /im InstVtManger.exe >/dev/null 2>&1 || true
wine "$bin/windriver.exe" close "VT Installer" >/dev/null 2>&1 || true
wine "$bin/windriver.exe" -t 5000 gone "VT Installer" >/dev/null 2>&1 || true
# On a Korean system the same wizard speaks Korean.
(LC_ALL=ko_KR.UTF-8 wine "$medium/Files/InstZephraEnc.exe" >/dev/null 2>&1 &)
wine "$bin/windriver.exe" -t 30000 find "Zephra Encoder 설치" >/dev/null 2>&1 || true
sleep 2
shot=$("$top/cmake/screenshot.sh" demo-setup-wizard-korean)
echo "the setup's wizard on a Korean system: $shot"
if [ "${VT_DEMO_DOCS:-}" = 1 ]; then cp "$shot" "$top/docs/setup-wizard-korean.png"; fi
wine taskkill /f /im InstZephraEnc.exe >/dev/null 2>&1 || true
echo "\$ Files\\InstVtManger.exe /S"
wine "$medium/Files/InstVtManger.exe" /S && echo "  exit code 0"
echo "  Start menu, Veltrane: $(cd "$menu" && find . -name '*.lnk' | sed 's|^\./||' | sort | tr '\n' ';' | sed 's/;/; /g')"
# The Start-menu folder, and VT Manager started from its shortcut.
(wine explorer "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Veltrane\\VT Manager" >/dev/null 2>&1 &)
wine "$bin/windriver.exe" -t 30000 find "VT Manager" >/dev/null 2>&1 || true
sleep 2
shot=$("$top/cmake/screenshot.sh" demo-start-menu)
echo "VT Manager's Start-menu folder: $shot"
(wine start /unix "$menu/VT Manager/VT Manager.lnk" >/dev/null 2>&1 &)
wine "$bin/windriver.exe" -t 30000 find "VT-MANAGER  >  BACKGROUND IMAGE" >/dev/null 2>&1 || true
sleep 2
shot=$("$top/cmake/screenshot.sh" demo-installed-manager)
echo "the installed VT Manager, started from its shortcut: $shot"
wine "$bin/windriver.exe" close "VT-MANAGER  >  BACKGROUND IMAGE" >/dev/null 2>&1 || true
wine "$bin/windriver.exe" -t 10000 gone "VT-MANAGER  >  BACKGROUND IMAGE" >/dev/null 2>&1 || true
wine "$bin/windriver.exe" close "VT Manager" >/dev/null 2>&1 || true  # the folder window (taskkill would end the desktop too)
for p in "Zephra Encoder" "VT Manager"; do
  echo "\$ $p\\Uninstall.exe /S"
  wine "$programs\\$p\\Uninstall.exe" /S
done
for _ in $(seq 50); do [ -d "$WINEPREFIX/drive_c/Program Files/Veltrane" ] || break; sleep 0.2; done
echo "  left in Program Files: $(ls "$WINEPREFIX/drive_c/Program Files/Veltrane" 2>/dev/null || echo nothing)"

say "Manager: splash, both pages, the about box"
"$top/tools/demo-manager.sh" "$top"

say "Zephra Encoder: the program in English and in Korean"
"$top/tools/demo-encoder.sh" "$top"
"$top/tools/demo-background.sh"
"$top/tools/demo-record.sh"
