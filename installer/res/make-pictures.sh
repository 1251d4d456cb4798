#!/usr/bin/env bash
# Makes the launcher's pictures: bitmap 129 (498x230, 24 bpp) and icon 128
# (one 32x32 image, 24 bpp).   make-pictures.sh OUTDIR
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
font=DejaVu-Sans-Bold
font2=DejaVu-Sans

convert -size 498x230 gradient:'#0b1d4a-#5a1e72' \
  -fill '#ffffff22' -draw 'circle 400,115 400,5' \
  -fill '#ffffff18' -draw 'circle 400,115 400,35' \
  -fill '#d9dde8' -stroke '#8a93ab' -strokewidth 3 -draw 'roundrectangle 372,40 428,118 28,28' \
  -stroke none -fill '#5b6478' -draw 'rectangle 393,118 407,190' \
  -fill '#c0c6d6' -draw 'roundrectangle 380,186 420,196 4,4' \
  -stroke '#8a93ab' -strokewidth 1 -fill none \
  -draw 'line 378,64 422,64' -draw 'line 376,80 424,80' -draw 'line 378,96 422,96' \
  -stroke none -fill white -font "$font" -pointsize 34 -annotate +28+92 'VT Installer' \
  -fill '#c9cfe6' -font "$font2" -pointsize 15 -annotate +30+124 'Karaoke microphone software setup' \
  -fill '#9aa3c4' -pointsize 12 -annotate +30+200 'USB driver  ·  VT Manager  ·  Zephra Encoder' \
  -type TrueColor BMP3:"$out/installer.bmp"

convert -size 32x32 xc:'#0b1d4a' \
  -fill '#d9dde8' -stroke '#8a93ab' -draw 'roundrectangle 10,3 21,18 5,5' \
  -stroke none -fill '#c0c6d6' -draw 'rectangle 14,18 17,27' -draw 'rectangle 10,27 21,29' \
  -type TrueColor BMP3:"$out/icon32.bmp"
python3 "$here/../../cmake/ico24.py" "$out/icon32.bmp" "$out/VT_Installer.ico"
