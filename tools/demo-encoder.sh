#!/usr/bin/env bash
# The demo's Zephra Encoder part, run by demo.sh in its Wine prefix (WINEPREFIX
# and DISPLAY set): lays the program out in demo-out/zephra (program, language
# libraries, licence texts, the bridge as bin\mplayer.exe and bin\mencoder.exe)
# and starts it as a first-time user would, once in English and once in
# Korean; the first start of a version opens the about box, which is
# photographed (build/screenshots/demo-encoder-about-*.png).
#   demo-encoder.sh TOP
set -euo pipefail
top=$1
bin="$top/build/win/bin"
out="$top/demo-out/zephra"
key='HKCU\Software\Veltrane\ZephraEncoder'
drive() { wine "$bin/windriver.exe" "$@" | tr -d '\r'; }

rm -rf "$out" && mkdir -p "$out/bin"
cp "$bin/ZephraEncoder.exe" "$bin"/LANG_*.DLL "$bin"/copying_*.txt "$out/"
cp "$bin/bridge.exe" "$out/bin/mplayer.exe"
cp "$bin/bridge.exe" "$out/bin/mencoder.exe"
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
