#!/usr/bin/env bash
# Teaches the Wine prefix $WINEPREFIX the fonts the programs ask for:
#  - font links: the dialog and interface faces (MS Shell Dlg, Tahoma, Arial,
#    Verdana, ...) fall back to Nanum Gothic for Hangul, so Korean texts
#    show as Korean, never as boxes;
#  - substitutes: the Korean faces (Gulim, Dotum, Batang, Malgun Gothic and
#    their Korean names) map to the Nanum fonts, Arial, Times New Roman and
#    Courier New to Liberation, Verdana to DejaVu Sans.
# Run with the prefix's wineserver free to start (wine-run.sh, demo.sh).
set -euo pipefail
: "${WINEPREFIX:?}"
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
python3 - "$reg" <<'PY'
import sys

def multi_sz(items):
    data = ("\0".join(items) + "\0\0").encode("utf-16-le")
    return "hex(7):" + ",".join(f"{b:02x}" for b in data)

link = multi_sz(["NanumGothic.ttf,NanumGothic", "NanumBarunGothic.ttf,NanumBarunGothic"])
linked = ["MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Microsoft Sans Serif", "MS Sans Serif",
          "Segoe UI", "Arial", "Liberation Sans", "Verdana", "DejaVu Sans", "Times New Roman",
          "Liberation Serif", "Courier New", "Liberation Mono", "Lucida Console", "System"]
subst = {
    "Gulim": "NanumGothic", "GulimChe": "NanumGothicCoding", "Dotum": "NanumGothic",
    "DotumChe": "NanumGothicCoding", "Batang": "NanumMyeongjo", "BatangChe": "NanumMyeongjo",
    "Gungsuh": "NanumMyeongjo", "Malgun Gothic": "NanumGothic",
    "굴림": "NanumGothic", "굴림체": "NanumGothicCoding", "돋움": "NanumGothic",
    "돋움체": "NanumGothicCoding", "바탕": "NanumMyeongjo", "바탕체": "NanumMyeongjo",
    "궁서": "NanumMyeongjo", "맑은 고딕": "NanumGothic",
    "Arial": "Liberation Sans", "Times New Roman": "Liberation Serif",
    "Courier New": "Liberation Mono", "Verdana": "DejaVu Sans",
}
nt = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion"
lines = ["Windows Registry Editor Version 5.00", "", f"[{nt}\\FontLink\\SystemLink]"]
lines += [f'"{face}"={link}' for face in linked]
lines += ["", f"[{nt}\\FontSubstitutes]"]
lines += [f'"{face}"="{to}"' for face, to in subst.items()]
with open(sys.argv[1], "w", encoding="utf-16", newline="\r\n") as f:
    f.write("\n".join(lines) + "\n")
PY
wine regedit /S "Z:$(printf '%s' "$reg" | tr / '\\')" >/dev/null 2>&1
wineserver -w
