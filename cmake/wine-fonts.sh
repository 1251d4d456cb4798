#!/usr/bin/env bash
# Teaches the Wine prefix $WINEPREFIX the fonts the programs ask for:
#  - substitutes: the dialog faces (MS Shell Dlg, Tahoma, Microsoft Sans
#    Serif) and Arial map to Liberation Sans, Times New Roman and Courier New
#    to Liberation, Verdana to Liberation Sans (what Wine falls back to for
#    it anyway), the Korean faces (Gulim, Dotum,
#    Batang, Malgun Gothic and their Korean names) to the Nanum fonts;
#  - font links: those faces, regular and bold, fall back to Nanum Gothic for
#    Hangul, so Korean texts show as Korean, never as boxes.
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

link = multi_sz(["NanumGothic.ttf,NanumGothic", "NanumGothicBold.ttf,NanumGothic",
                 "NanumBarunGothic.ttf,NanumBarunGothic"])
# Faces that exist (installed or substituted below); a bold font is linked
# under its face's full name. A face that does not exist must not be linked:
# Wine would draw it with the linked font, Latin letters included.
faces = ["MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Microsoft Sans Serif", "Arial",
         "Liberation Sans", "Verdana", "DejaVu Sans", "Times New Roman", "Liberation Serif",
         "Courier New", "Liberation Mono"]
linked = faces + [f"{face} Bold" for face in faces]
unlinked = ["Segoe UI", "MS Sans Serif", "Lucida Console", "System"]  # left by older versions
subst = {
    "Gulim": "NanumGothic", "GulimChe": "NanumGothicCoding", "Dotum": "NanumGothic",
    "DotumChe": "NanumGothicCoding", "Batang": "NanumMyeongjo", "BatangChe": "NanumMyeongjo",
    "Gungsuh": "NanumMyeongjo", "Malgun Gothic": "NanumGothic",
    "굴림": "NanumGothic", "굴림체": "NanumGothicCoding", "돋움": "NanumGothic",
    "돋움체": "NanumGothicCoding", "바탕": "NanumMyeongjo", "바탕체": "NanumMyeongjo",
    "궁서": "NanumMyeongjo", "맑은 고딕": "NanumGothic",
    "MS Shell Dlg": "Liberation Sans", "MS Shell Dlg 2": "Liberation Sans",
    "Tahoma": "Liberation Sans", "Microsoft Sans Serif": "Liberation Sans",
    "Arial": "Liberation Sans", "Times New Roman": "Liberation Serif",
    "Courier New": "Liberation Mono", "Verdana": "Liberation Sans",
}
nt = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion"
lines = ["Windows Registry Editor Version 5.00", "", f"[{nt}\\FontLink\\SystemLink]"]
lines += [f'"{face}"={link}' for face in linked]
lines += [f'"{face}"=-' for face in unlinked]
lines += ["", f"[{nt}\\FontSubstitutes]"]
lines += [f'"{face}"="{to}"' for face, to in subst.items()]
with open(sys.argv[1], "w", encoding="utf-16", newline="\r\n") as f:
    f.write("\n".join(lines) + "\n")
PY
wine regedit /S "Z:$(printf '%s' "$reg" | tr / '\\')" >/dev/null 2>&1
wineserver -w
