#!/usr/bin/env bash
# The demo's Zephra Encoder part, run by demo.sh in its Wine prefix (WINEPREFIX
# and DISPLAY set): lays the program out in demo-out/zephra (program, language
# libraries, licence texts, our bin\mplayer.exe and bin\mencoder.exe)
# and starts it as a first-time user would, once in English and once in
# Korean; the first start of a version opens the about box, which is
# photographed (build/screenshots/demo-encoder-about-*.png). Then, as a user
# would with the window driver: a clip dropped on the window (with a text file
# the program leaves out), previewed by our own player (Direct3D under Wine),
# converted by our own MEncoder, Exit. With VT_DEMO_DOCS=1 the best pictures
# also replace the README's in docs/.
#   demo-encoder.sh TOP
set -euo pipefail
top=$1
bin="$top/build/win/bin"
out="$top/demo-out/zephra"
key='HKCU\Software\Veltrane\ZephraEncoder'
shots="$top/build/screenshots"
drive() { wine "$bin/windriver.exe" "$@" | tr -d '\r'; }
# shellcheck source=cmake/pulse.sh
. "$top/cmake/pulse.sh"
win() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$out" && mkdir -p "$out/bin"
cp "$bin/ZephraEncoder.exe" "$bin"/LANG_*.DLL "$bin"/copying_*.txt "$out/"
# Our mplayer.exe and mencoder.exe with FFmpeg's DLLs, as the build lays them out.
cp -r "$bin/bin/." "$out/bin/"
program="Z:$(printf '%s' "$out/ZephraEncoder.exe" | tr / '\\')"

for lang in 1033:english 1042:korean; do
  lcid=${lang%%:*} name=${lang#*:}
  # A first start of this version in the chosen language.
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  wine reg add "$key\\Language" /v LCID /d "$lcid" /f >/dev/null 2>&1
  # (Through a file: the program would hold a pipe open to its end.)
  wine "$bin/windriver.exe" start "$program" >"$out/pid.txt"
  pid=$(tr -d '\r' <"$out/pid.txt")
  # The start picture fades in, then the main window; the about box follows.
  drive -t 30000 find "pid=$pid,title=Zephra Encoder 1.0.0.1" >/dev/null
  sleep 2
  shot=$("$top/cmake/screenshot.sh" "demo-encoder-about-$name")
  echo "Zephra Encoder in $name, about box: $shot"
  wine taskkill /f /pid "$pid" >/dev/null 2>&1 || true
  drive -t 10000 wait-exit "$pid" >/dev/null || true
done

# The file page and the progress page in English, a clip and its subtitles
# beside it.
mkdir -p "$out/videos"
(cd "$out/videos"
  # Its sound a ladder of tones, one step a second: easy to follow in a spectrogram.
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=24000/1001:duration=8" \
    -f lavfi -i "aevalsrc=0.3*sin(2*PI*(400+100*floor(t))*t):s=44100:d=8" \
    -c:v mpeg4 -q:v 3 -c:a libmp3lame -shortest party.avi
  printf '<SAMI>\n<BODY>\n<SYNC Start=0><P Class=KRCC>Sing along!\n</BODY>\n</SAMI>\n' >party.smi
  echo "just some notes" >notes.txt)
wine reg delete "$key" /f >/dev/null 2>&1 || true
wine reg add "$key\\Language" /v LCID /d 1033 /f >/dev/null 2>&1
wine reg add "$key\\Ver" /v Val /d "1.0.0.1 " /f >/dev/null 2>&1  # not a first start
wine "$bin/windriver.exe" start "$program" >"$out/pid.txt"
pid=$(tr -d '\r' <"$out/pid.txt")
main=$(drive -t 30000 find "pid=$pid,title=Zephra Encoder 1.0.0.1" | head -1)
drive drop "$main" "$(win "$out/videos/party.avi")" "$(win "$out/videos/notes.txt")"
rows=""
for _ in $(seq 100); do  # the drop is posted: until the list has it
  rows=$(drive rows "$main" 1000 || true)
  [ -n "$rows" ] && break
  sleep 0.2
done
echo "dropped party.avi and notes.txt; listed (checked, path):"
printf '%s\n' "$rows" | sed 's/^/  /'
[ -n "$rows" ]
drive select-row "$main" 1000 0
heard=""  # the preview's sound, when the demo has a sound card (tools/demo.sh)
if [ -n "${PULSE_SERVER:-}" ] && listen_start "$shots/demo-encoder-preview.wav"; then heard=1; fi
drive click "$main" 1024  # Preview
# The player's window inside the preview frame, then a few of its frames.
for _ in $(seq 150); do
  drive children "$main" | grep -q "MPlayer - The Movie Player" && break
  sleep 0.2
done
sleep 3
shot=$("$top/cmake/screenshot.sh" demo-encoder-file-page)
echo "file page with the preview: $shot"
drive click "$main" 1024  # the preview stops
if [ -n "$heard" ]; then
  sleep 1
  listen_stop
  spectrogram "$shots/demo-encoder-preview.wav" "$shots/demo-encoder-preview-spectrogram.png" \
    "The preview of party.avi as the sound card played it, until Stop Preview"
  echo "heard: $shots/demo-encoder-preview.wav; seen: $shots/demo-encoder-preview-spectrogram.png"
fi

drive click "$main" 1004  # Convert
percent=0
for _ in $(seq 600); do
  label=$(drive text "$main" 1019 | head -1 || true)
  case $label in  # " 40%" while converting
    *%) percent=${label//[^0-9]/}; [ "${percent:-0}" -ge 40 ] && break ;;
    *) [ "$(drive text "$main" 1004 | head -1 || true)" = Exit ] && break ;;  # already done
  esac
  sleep 0.2
done
shot=$("$top/cmake/screenshot.sh" demo-encoder-progress-page)
echo "progress page at ${percent:-0}%: $shot"
# The summary box when all is done.
box=""
for _ in $(seq 600); do
  box=$(drive windows "$pid" | grep 'visible=1' | grep 'class="#32770"' | grep -v "title=\"Zephra Encoder 1.0.0.1\"" |
        cut -d' ' -f1 | head -1 || true)  # none yet: grep fails, and so would the script
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ]
sleep 0.5
shot=$("$top/cmake/screenshot.sh" demo-encoder-converted)
echo "converted: $shot"
echo "log:"
drive text "$main" 1044 | sed '/^$/d; s/^/  /'
drive click "$box" 1
drive -t 10000 wait-text "$main" 1004 Exit >/dev/null
drive click "$main" 1004  # Exit
code=$(drive -t 20000 wait-exit "$pid")
echo "Zephra Encoder ended with code $code"
[ "$code" = 0 ]
ffprobe -v error -show_entries stream=codec_type,codec_name,codec_tag_string,width,height \
  -of compact=p=0 "$out/videos/VT_party.avi.avi" | sed 's/^/  /'

# For the README, when asked.
if [ "${VT_DEMO_DOCS:-}" = 1 ]; then
  cp "$shots/demo-encoder-file-page.png" "$top/docs/zephra-file-page.png"
  cp "$shots/demo-encoder-converted.png" "$top/docs/zephra-converted.png"
  cp "$shots/demo-encoder-about-korean.png" "$top/docs/zephra-about-korean.png"
fi
