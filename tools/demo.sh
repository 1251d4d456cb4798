#!/usr/bin/env bash
# The demo: runs VT_Installer under Wine with a demo Files folder, clicks
# "Install USB Driver" and saves a screenshot of the screen.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$top/build/win/bin"
out="$top/demo-out"
# A prefix of the demo's own whose programs all run in one Wine virtual desktop:
# Wine then draws the window frames itself (a private Xvfb has no window manager).
export WINEPREFIX="$top/build/win/demo-prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

say() { printf '\n== %s\n' "$*"; }

xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$top/cmake/xvfb.sh"
  start_xvfb
  xvfb_pid=$XVFB_PID
fi
if [ ! -f "$WINEPREFIX/.vt-ready" ]; then
  echo "making the demo's Wine prefix (once)"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.vt-ready"
fi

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
