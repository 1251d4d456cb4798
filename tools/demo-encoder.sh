#!/usr/bin/env bash
# The demo's Zephra Encoder part, run by demo.sh in its Wine prefix (WINEPREFIX
# and DISPLAY set): lays the program out in demo-out/zephra (program, language
# libraries, licence texts, the bridge as bin\mplayer.exe and bin\mencoder.exe)
# and starts it as a first-time user would, once in English and once in
# Korean; the first start opens the about box, which is photographed.
#   demo-encoder.sh TOP
set -euo pipefail
top=$1
bin="$top/build/win/bin"
out="$top/demo-out/zephra"
key='HKCU\Software\Veltrane\ZephraEncoder'

rm -rf "$out" && mkdir -p "$out/bin"
cp "$bin/ZephraEncoder.exe" "$bin"/LANG_*.DLL "$bin"/copying_*.txt "$out/"
cp "$bin/bridge.exe" "$out/bin/mplayer.exe"
cp "$bin/bridge.exe" "$out/bin/mencoder.exe"

for lang in 1033:english 1042:korean; do
  lcid=${lang%%:*} name=${lang#*:}
  # A first start of this version in the chosen language.
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  wine reg add "$key\\Language" /v LCID /d "$lcid" /f >/dev/null 2>&1
  (cd "$out" && wine ZephraEncoder.exe >/dev/null 2>&1 &)
  sleep 6  # the start picture fades in (1.5 s), the about box follows the main window
  shot=$("$top/cmake/screenshot.sh" "demo-encoder-about-$name")
  echo "Zephra Encoder in $name, about box: $shot"
  wine taskkill /f /im ZephraEncoder.exe >/dev/null 2>&1 || true
  sleep 1
done
