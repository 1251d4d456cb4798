#!/usr/bin/env bash
# Makes the project-local Wine prefix $WINEPREFIX ready for the programs:
# wineboot once, then the fonts (again whenever wine-fonts.sh changes).
# Parallel callers wait for the first; a ready prefix costs nothing.
# Needs WINEPREFIX and a DISPLAY.
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$WINEPREFIX
fonts_mark="$prefix/.vt-fonts-$(md5sum "$here/wine-fonts.sh" | cut -c1-12)"
[ -f "$prefix/.vt-ready" ] && [ -f "$fonts_mark" ] && exit 0

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.vt-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$prefix/.vt-ready"
  fi
  # Korean and the common Windows faces.
  if [ ! -f "$fonts_mark" ]; then
    "$here/wine-fonts.sh"
    touch "$fonts_mark"
  fi
) 9>"$prefix.lock"
