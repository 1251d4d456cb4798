#!/usr/bin/env bash
# Makes the Manager's pictures in the launcher's look (navy to purple, light
# type): main window buttons (177x37), page buttons (75x35, SAVE 110x35,
# with grey inactive versions), the background page's banners (419x35) and
# save button (419x37), the recordings page's pictures, the splash (400x200,
# 16 bpp), the about picture (450x123) and icon 128 (32x32, 24 bpp).
# Magenta (255,0,255) marks what is transparent.   make-pictures.sh OUTDIR
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
bold=DejaVu-Sans-Bold
book=DejaVu-Sans
navy='#0b1d4a'
purple='#5a1e72'

# bmp ARGS... DST: convert ARGS into a 24-bit BMP.
bmp() { convert "${@:1:$#-1}" -alpha off -type TrueColor BMP3:"${@: -1}"; }

# shape W H RADIUS IN OUT: cuts IN to a rounded rectangle, magenta outside
# (hard edges, so that no pink fringe survives the cut).
shape() {
  local w=$1 h=$2 r=$3 in=$4 dst=$5
  convert "$in" \( -size "${w}x${h}" xc:black +antialias -fill white \
      -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \) \
    -alpha off -compose CopyOpacity -composite \
    -background '#ff00ff' -compose over -flatten -alpha off -type TrueColor BMP3:"$dst"
}

# button W H LOOK TEXT DST [ICON]: LOOK is out (normal), in (highlighted) or
# grey (inactive). ICON draws a small glyph left of the text.
button() {
  local w=$1 h=$2 look=$3 text=$4 dst=$5 icon=${6:-}
  local top bottom ink edge gloss
  case $look in
    out)  top='#1d3370'; bottom=$navy;     ink='#c9cfe6'; edge='#3a4f8c'; gloss='#ffffff10' ;;
    in)   top='#8a3cc0'; bottom=$purple;   ink='#ffffff'; edge='#d6a8ff'; gloss='#ffffff30' ;;
    grey) top='#9a9ca6'; bottom='#767884'; ink='#e2e3e8'; edge='#b4b6bf'; gloss='#ffffff18' ;;
  esac
  local pt=12
  local tw
  tw=$(convert -font "$bold" -pointsize "$pt" label:"$text" -format '%w' info:)
  local args=(-size "${w}x${h}" gradient:"$top-$bottom"
    -fill "$gloss" -draw "rectangle 0,0 $w,$((h / 2))"
    -fill none -stroke "$edge" -strokewidth 1
    -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) 7,7" -stroke none)
  # The glyph (16 wide) and the text, 6 apart, centred together.
  local tx=$(( (w - tw) / 2 ))
  if [[ -n $icon ]]; then
    tx=$(( (w - tw - 22) / 2 + 22 ))
    local cx=$(( tx - 14 )) cy=$(( h / 2 ))
    case $icon in
      power) args+=(-fill none -stroke "$ink" -strokewidth 2
                    -draw "arc $((cx - 6)),$((cy - 6)) $((cx + 6)),$((cy + 6)) -60,240"
                    -draw "line $cx,$((cy - 8)) $cx,$((cy - 1))" -stroke none) ;;
      picture) args+=(-fill none -stroke "$ink" -strokewidth 1.5
                      -draw "rectangle $((cx - 8)),$((cy - 6)) $((cx + 8)),$((cy + 6))" -stroke none
                      -fill "$ink" -draw "polygon $((cx - 6)),$((cy + 4)) $((cx - 1)),$((cy - 2)) $((cx + 3)),$((cy + 4))"
                      -draw "circle $((cx + 4)),$((cy - 2)) $((cx + 5)),$((cy - 2))") ;;
      mic) args+=(-fill "$ink" -draw "roundrectangle $((cx - 3)),$((cy - 9)) $((cx + 3)),$((cy + 2)) 3,3"
                  -fill none -stroke "$ink" -strokewidth 1.5
                  -draw "arc $((cx - 6)),$((cy - 4)) $((cx + 6)),$((cy + 5)) 0,180"
                  -draw "line $cx,$((cy + 5)) $cx,$((cy + 8))" -stroke none) ;;
      list) args+=(-fill "$ink" -draw "rectangle $((cx - 7)),$((cy - 6)) $((cx + 7)),$((cy - 5))"
                   -draw "rectangle $((cx - 7)),$((cy - 1)) $((cx + 7)),$((cy))"
                   -draw "rectangle $((cx - 7)),$((cy + 4)) $((cx + 7)),$((cy + 5))") ;;
      play) args+=(-fill "$ink" -draw "polygon $((cx - 4)),$((cy - 6)) $((cx + 6)),$cy $((cx - 4)),$((cy + 6))") ;;
      stop) args+=(-fill "$ink" -draw "rectangle $((cx - 5)),$((cy - 5)) $((cx + 5)),$((cy + 5))") ;;
      next) args+=(-fill "$ink" -draw "polygon $((cx - 7)),$((cy - 6)) $((cx + 1)),$cy $((cx - 7)),$((cy + 6))"
                   -draw "rectangle $((cx + 2)),$((cy - 6)) $((cx + 4)),$((cy + 6))") ;;
      save) args+=(-fill "$ink" -draw "rectangle $((cx - 1)),$((cy - 7)) $((cx + 1)),$((cy + 1))"
                   -draw "polygon $((cx - 5)),$((cy - 1)) $((cx + 5)),$((cy - 1)) $cx,$((cy + 4))"
                   -draw "rectangle $((cx - 7)),$((cy + 5)) $((cx + 7)),$((cy + 6))") ;;
    esac
  fi
  args+=(-fill "$ink" -font "$bold" -pointsize "$pt" -gravity west
         -annotate "+$tx+0" "$text" -gravity northwest)
  convert "${args[@]}" "$out/tmp.png"
  shape "$w" "$h" 8 "$out/tmp.png" "$out/$dst"
}

# banner W H NUMBER TITLE SUBTITLE DST: a numbered step header.
banner() {
  local w=$1 h=$2 num=$3 title=$4 sub=$5 dst=$6
  local cy=$(( h / 2 ))
  local args=(-size "${w}x${h}" gradient:"$navy-#24154f" -rotate -90 -resize "${w}x${h}!"
    -fill '#ffffff0c' -draw "rectangle 0,0 $w,$((h / 2))"
    -fill "$purple" -draw "rectangle 0,$((h - 3)) $w,$h"
    -fill '#8a3cc0' -draw "rectangle 0,$((h - 3)) $((w / 3)),$h")
  local x=10
  if [[ -n $num ]]; then
    args+=(-fill '#8a3cc0' -stroke '#d6a8ff' -strokewidth 1
           -draw "circle $((x + 11)),$((cy - 1)) $((x + 11)),$((cy - 12))" -stroke none
           -fill white -font "$bold" -pointsize 13 -annotate "+$((x + 7))+$((cy + 4))" "$num")
    x=$((x + 30))
  fi
  args+=(-fill white -font "$bold" -pointsize 13 -annotate "+$x+$((cy + 4))" "$title")
  if [[ -n $sub ]]; then
    local tw
    tw=$(convert -font "$bold" -pointsize 13 label:"$title" -format '%w' info:)
    args+=(-fill '#9aa3c4' -font "$book" -pointsize 11 -annotate "+$((x + tw + 10))+$((cy + 4))" "$sub")
  fi
  bmp "${args[@]}" "$out/$dst"
}

# The microphone drawn on the splash and the about picture: mic X Y fills
# the array MIC with the drawing options, the capsule centred at X,Y.
mic() {
  local x=$1 y=$2
  MIC=(-fill '#ffffff14' -draw "circle $x,$((y + 20)) $x,$((y - 70))"
    -fill '#ffffff10' -draw "circle $x,$((y + 20)) $x,$((y - 40))"
    -fill '#d9dde8' -stroke '#8a93ab' -strokewidth 3
    -draw "roundrectangle $((x - 20)),$((y - 30)) $((x + 20)),$((y + 30)) 20,20"
    -stroke '#8a93ab' -strokewidth 1 -fill none
    -draw "line $((x - 17)),$((y - 12)) $((x + 17)),$((y - 12))"
    -draw "line $((x - 19)),$y $((x + 19)),$y"
    -draw "line $((x - 17)),$((y + 12)) $((x + 17)),$((y + 12))"
    -stroke none -fill '#5b6478' -draw "rectangle $((x - 5)),$((y + 30)) $((x + 5)),$((y + 70))"
    -fill '#c0c6d6' -draw "roundrectangle $((x - 16)),$((y + 68)) $((x + 16)),$((y + 75)) 3,3")
}

# Main window buttons.
button 177 37 in  'EXIT' exit_in.bmp power
button 177 37 out 'EXIT' exit_out.bmp power
button 177 37 out 'BACKGROUND IMAGE' background_out.bmp picture
button 177 37 in  'BACKGROUND IMAGE' background_in.bmp picture
button 177 37 out 'RECORD' record_out.bmp mic
button 177 37 in  'RECORD' record_in.bmp mic

# Background page.
button 419 37 out 'SAVE TO THE MICROPHONE CARD' savepc_out.bmp save
button 419 37 in  'SAVE TO THE MICROPHONE CARD' savepc_in.bmp save
banner 419 35 1 'SELECT IMAGE FILES' 'folder, then pictures' step1.bmp
banner 419 35 2 'SAVE AS BACKGROUND' 'onto the SD card' step2.bmp

# Recordings page.
banner 370 32 '' 'RECORDINGS ON THE MICROPHONE' '' rec_title.bmp
banner 300 32 '' 'CHECK SONGS, THEN PLAY OR SAVE' '' rec_steps.bmp
convert -size 60x32 gradient:"$navy-$purple" -rotate -90 -resize '60x32!' \
  -fill white -font "$bold" -pointsize 15 -gravity center -annotate +0-1 'VT' \
  -fill '#8a3cc0' -gravity northwest -draw 'rectangle 0,29 60,32' "$out/tmp.png"
shape 60 32 6 "$out/tmp.png" "$out/rec_logo.bmp"
for look in in out; do
  button 75 35 "$look" 'LIST' "list_$look.bmp" list
  button 75 35 "$look" 'PLAY' "play_$look.bmp" play
  button 75 35 "$look" 'STOP' "stop_$look.bmp" stop
  button 75 35 "$look" 'NEXT' "next_$look.bmp" next
  button 110 35 "$look" 'SAVE' "save_$look.bmp" save
done
button 75 35 grey 'LIST' list_grey.bmp list
button 75 35 grey 'NEXT' next_grey.bmp next
button 110 35 grey 'SAVE' save_grey.bmp save

# Splash: 400x200 at 16 bits per pixel.
mic 330 70
convert -size 400x200 gradient:"$navy-$purple" "${MIC[@]}" \
  -fill white -font "$bold" -pointsize 34 -annotate +26+82 'VT-MANAGER' \
  -fill '#c9cfe6' -font "$book" -pointsize 14 -annotate +28+110 'Karaoke microphone manager' \
  -fill '#9aa3c4' -pointsize 11 -annotate +28+176 'Recordings  ·  Background images  ·  1.0.0.3' \
  -alpha off -type TrueColor BMP3:"$out/splash24.bmp"
python3 "$here/../../cmake/bmp16.py" "$out/splash24.bmp" "$out/splash.bmp"

# About picture: 450x123, rounded, magenta outside. The program writes its two
# lines at 240,35 and 170,70 in black, so the right part is light.
mic 75 36
convert -size 450x123 xc:'#eef0f6' \
  \( -size 123x150 gradient:"$navy-$purple" -rotate -90 \) -geometry +0+0 -composite \
  -fill '#d6a8ff' -draw 'rectangle 150,0 152,123' \
  "${MIC[@]}" \
  -fill "$purple" -draw 'roundrectangle 170,24 226,56 6,6' \
  -fill white -font "$bold" -pointsize 17 -annotate +181+47 'VT' \
  -fill '#8a93ab' -draw 'rectangle 170,62 430,62' \
  -fill '#6d7388' -font "$book" -pointsize 10 -annotate +170+108 'Click anywhere to close' \
  "$out/tmp.png"
shape 450 123 14 "$out/tmp.png" "$out/about.bmp"

# Icon 128: one 32x32 image, 24 bits per pixel.
convert -size 32x32 gradient:"$navy-$purple" \
  -fill '#d9dde8' -stroke '#8a93ab' -draw 'roundrectangle 10,3 21,18 5,5' \
  -stroke none -fill '#c0c6d6' -draw 'rectangle 14,18 17,27' -draw 'rectangle 10,27 21,29' \
  -fill '#d6a8ff' -draw 'rectangle 23,6 25,14' -draw 'rectangle 27,9 29,14' \
  -alpha off -type TrueColor BMP3:"$out/icon32.bmp"
python3 "$here/../../cmake/ico24.py" "$out/icon32.bmp" "$out/Manager.ico"
rm -f "$out/tmp.png" "$out/icon32.bmp" "$out/splash24.bmp"
