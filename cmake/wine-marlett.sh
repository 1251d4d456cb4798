#!/usr/bin/env bash
# Gives the prefix $WINEPREFIX the Marlett font, with which Wine draws the
# buttons of the window frames it draws itself (a virtual desktop: the demo,
# the DPI screenshots). Debian ships it in fonts-wine; only that one font is
# taken: the package installed would give every prefix, the tests' too,
# Wine's own Tahoma and MS Sans Serif as well.
set -uo pipefail
: "${WINEPREFIX:?}"
marlett="$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
[ -f "$marlett" ] && exit 0
deb=$(mktemp -d)
trap 'rm -rf "$deb"' EXIT
if (cd "$deb" && apt-get download fonts-wine >/dev/null 2>&1 && dpkg-deb -x fonts-wine_*.deb x); then
  mkdir -p "$(dirname "$marlett")"
  cp "$deb/x/usr/share/wine/fonts/marlett.ttf" "$marlett"
else
  echo "fonts-wine could not be fetched: window frames show letters for their buttons"
fi
