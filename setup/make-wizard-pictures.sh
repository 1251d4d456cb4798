#!/usr/bin/env bash
# The setups' wizard pictures in the launcher's palette and type (one product):
#   make-wizard-pictures.sh OUTDIR
#   wizard.bmp   164x314, the welcome and finish pages' side picture
#   header.bmp   150x57, the other pages' header picture
set -euo pipefail
out=$1
mkdir -p "$out"
font=DejaVu-Sans-Bold
font2=DejaVu-Sans
# A microphone as the launcher draws it, smaller.
mic=(-fill '#ffffff22' -draw 'circle 82,150 82,70' -fill '#ffffff18' -draw 'circle 82,150 82,95'
     -fill '#d9dde8' -stroke '#8a93ab' -strokewidth 3 -draw 'roundrectangle 62,95 102,150 20,20'
     -stroke none -fill '#5b6478' -draw 'rectangle 77,150 87,205' -fill '#c0c6d6' -draw 'roundrectangle 68,203 96,211 3,3')
convert -size 164x314 gradient:'#0b1d4a-#5a1e72' "${mic[@]}" \
  -fill white -font "$font" -pointsize 17 -annotate +14+262 'Veltrane' \
  -fill '#c9cfe6' -font "$font2" -pointsize 11 -annotate +14+282 'Karaoke microphone' \
  -type TrueColor BMP3:"$out/wizard.bmp"
convert -size 150x57 xc:white -fill '#0b1d4a' -draw 'rectangle 0,0 5,56' \
  -fill '#d9dde8' -stroke '#8a93ab' -strokewidth 2 -draw 'roundrectangle 118,8 136,32 9,9' \
  -stroke none -fill '#5b6478' -draw 'rectangle 125,32 129,48' \
  -fill '#0b1d4a' -font "$font" -pointsize 13 -annotate +16+34 'Veltrane' \
  -type TrueColor BMP3:"$out/header.bmp"
