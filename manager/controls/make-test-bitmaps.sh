#!/usr/bin/env bash
# Pictures of the controls' test program.   make-test-bitmaps.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
convert -size 177x37 xc:'#c00000' +antialias -fill magenta -draw 'rectangle 0,0 9,9' \
  -type TrueColor BMP3:"$out/test_in.bmp"
convert -size 177x37 xc:'#0000c0' +antialias -fill magenta -draw 'rectangle 0,0 9,9' \
  -type TrueColor BMP3:"$out/test_out.bmp"
convert -size 40x30 xc:magenta +antialias -fill '#00c000' -draw 'rectangle 5,5 14,14' \
  -type TrueColor BMP3:"$out/test_shape.bmp"
