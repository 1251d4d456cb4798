#!/usr/bin/env bash
# Makes Zephra Encoder's pictures (the look of the launcher: navy to purple,
# DejaVu type), magenta RGB(255,0,255) where a bitmap is transparent:
#   title.bmp                      800 x 24  main window title strip (129), wide
#                                            enough for the window at any dialog font
#   about_title.bmp                640 x 24  about box title strip (152)
#   close/minimize/about/language  24 x 24   title-strip buttons, normal and
#                                            *_hover (130/131, 140/139, 145/144, 169/168)
#   logo.bmp, logo_hover.bmp       80 x 24   maker's logo (137/143)
#   splash.bmp                     400 x 240 start dialog (150)
#   ZephraEncoder.ico              48, 32, 16 program icon (128)
#   *.ico                          32, 16    button icons (154 ... 171)
#   make-pictures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
bold=DejaVu-Sans-Bold
navy='#0b1d4a'
strip="gradient:#2a3f7a-$navy"

save_bmp() { # IMAGE-ARGS... OUTPUT: flattened to a 24-bit BMP
  local dst=${*: -1}
  convert "${@:1:$#-1}" -background magenta -flatten -alpha off -type TrueColor "BMP3:$dst"
}

# Title strips: a soft navy gradient, a purple rule at the bottom.
save_bmp -size 800x24 "$strip" -fill '#5a1e72' -draw 'rectangle 0,22 799,23' title.bmp
save_bmp -size 640x24 "$strip" -fill '#5a1e72' -draw 'rectangle 0,22 639,23' \
  -fill white -font "$bold" -pointsize 12 -annotate +34+16 'Zephra Encoder' \
  -fill '#d9dde8' -draw 'polygon 14,6 14,17 23,11.5' about_title.bmp

# Title-strip buttons: the strip under them, a light glyph; under the mouse
# a lit rounded square (red for close).
button() { # NAME DRAW-ARGS...
  local name=$1; shift
  save_bmp -size 24x24 "$strip" -fill '#5a1e72' -draw 'rectangle 0,22 23,23' \
    -stroke '#d9dde8' -fill '#d9dde8' "$@" "$name.bmp"
  local lit='#3d5aa8'
  [ "$name" = close ] && lit='#c4314b'
  save_bmp -size 24x24 "$strip" -fill '#5a1e72' -draw 'rectangle 0,22 23,23' \
    -fill "$lit" -draw 'roundrectangle 2,2 21,20 4,4' \
    -stroke white -fill white "$@" "${name}_hover.bmp"
}
button close -strokewidth 2 -draw 'line 7,6 16,15' -draw 'line 16,6 7,15'
button minimize -stroke none -draw 'rectangle 7,14 16,15'
button about -stroke none -font "$bold" -pointsize 14 -annotate +7+17 '?'
button language -strokewidth 1.2 -fill none -draw 'circle 11.5,10.5 11.5,3.5' \
  -draw 'ellipse 11.5,10.5 3,7 0,360' -draw 'line 4.5,10.5 18.5,10.5' \
  -draw 'line 6,6.5 17,6.5' -draw 'line 6,14.5 17,14.5'

# The maker's logo.
logo() { # OUTPUT COLOUR
  save_bmp -size 80x24 "$strip" -fill '#5a1e72' -draw 'rectangle 0,22 79,23' \
    -fill "$2" -draw 'polygon 6,5 6,18 16,11.5' \
    -font "$bold" -pointsize 12 -annotate +20+16 'ZEPHRA' "$1"
}
logo logo.bmp '#d9dde8'
logo logo_hover.bmp '#ffd86b'

# The start picture: a rounded card on magenta, the product name and a film
# frame with a play mark.
convert -size 400x240 xc:magenta \
  \( -size 392x232 gradient:"$navy"-'#5a1e72' \
     \( -size 392x232 xc:black +antialias -fill white -draw 'roundrectangle 0,0 391,231 26,26' \) \
     -alpha off -compose CopyOpacity -composite \) \
  -geometry +4+4 -compose Over -composite \
  -fill '#ffffff22' -draw 'circle 318,110 318,10' -fill '#ffffff18' -draw 'circle 318,110 318,40' \
  -fill '#d9dde8' -stroke '#8a93ab' -strokewidth 3 -draw 'roundrectangle 268,72 368,148 10,10' \
  -stroke none -fill '#5a1e72' -draw 'polygon 306,92 306,128 338,110' \
  -fill '#0b1d4a' -draw 'rectangle 274,78 280,84' -draw 'rectangle 274,136 280,142' \
  -draw 'rectangle 356,78 362,84' -draw 'rectangle 356,136 362,142' \
  -fill white -font "$bold" -pointsize 30 -annotate +26+112 'Zephra' \
  -annotate +26+148 'Encoder' \
  -fill '#9aa3c4' -font DejaVu-Sans -pointsize 13 -annotate +28+200 'Veltrane  ·  1.0' \
  -alpha off -type TrueColor BMP3:splash.bmp

# Icons, drawn at 64 x 64 and scaled down.
icon() { # NAME SIZES DRAW-ARGS...
  local name=$1 sizes=$2; shift 2
  convert -size 64x64 xc:none "$@" -define icon:auto-resize="$sizes" "$name.ico"
}
icon ZephraEncoder 48,32,16 \
  -fill "$navy" -stroke '#5a1e72' -strokewidth 4 -draw 'roundrectangle 3,3 60,60 12,12' \
  -stroke none -fill '#d9dde8' -draw 'polygon 22,16 22,48 50,32' \
  -fill '#c07ad8' -draw 'rectangle 10,14 15,50'
icon add_files 32,16 \
  -fill white -stroke '#42506e' -strokewidth 3 -draw 'polygon 10,4 38,4 50,16 50,60 10,60' \
  -stroke none -fill '#2e9a44' -draw 'rectangle 30,24 38,58' -draw 'rectangle 18,37 50,45' \
  -fill '#2e9a44' -draw 'rectangle 18,37 50,45'
icon stop 32,16 \
  -fill '#c4314b' -stroke '#7a1426' -strokewidth 3 -draw 'roundrectangle 10,10 54,54 8,8'
icon open_folder 32,16 \
  -fill '#d9a31e' -stroke '#8a6410' -strokewidth 3 -draw 'polygon 4,14 24,14 30,20 58,20 58,54 4,54' \
  -fill '#f4c84a' -draw 'polygon 10,28 62,28 56,54 4,54'
icon preview 32,16 \
  -fill '#2a5bc4' -stroke '#17316e' -strokewidth 3 -draw 'circle 32,32 32,4' \
  -stroke none -fill white -draw 'polygon 24,18 24,46 48,32'
icon convert 32,16 \
  -fill '#2e9a44' -stroke '#17602a' -strokewidth 3 -draw 'polygon 6,22 32,22 32,8 58,32 32,56 32,42 6,42'
icon prev 32,16 \
  -fill '#2a5bc4' -stroke '#17316e' -strokewidth 3 -draw 'polygon 58,22 32,22 32,8 6,32 32,56 32,42 58,42'
icon exit 32,16 \
  -fill none -stroke '#c4314b' -strokewidth 7 -draw 'arc 10,12 54,56 -50,230' \
  -stroke none -fill '#c4314b' -draw 'roundrectangle 28,4 36,32 3,3'
icon clear_list 32,16 \
  -fill '#42506e' -draw 'rectangle 4,10 40,15' -draw 'rectangle 4,26 40,31' -draw 'rectangle 4,42 30,47' \
  -stroke '#c4314b' -strokewidth 8 -draw 'line 34,34 58,58' -draw 'line 58,34 34,58'
icon seek_forward 32,16 \
  -fill '#d9dde8' -stroke '#42506e' -strokewidth 3 -draw 'polygon 6,12 6,52 32,32' -draw 'polygon 32,12 32,52 58,32'
icon seek_backward 32,16 \
  -fill '#d9dde8' -stroke '#42506e' -strokewidth 3 -draw 'polygon 58,12 58,52 32,32' -draw 'polygon 32,12 32,52 6,32'
