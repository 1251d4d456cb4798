#!/usr/bin/env bash
# Makes the dependency test's inputs with ImageMagick and ffmpeg:
# one picture of every type the background pictures accept, and an MP2 file
# with its frame count as ffprobe counts it.   make-fixtures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
src=source.ppm
convert -size 300x200 -depth 8 gradient:'#c03020-#2040d0' \
  -fill '#ffe060' -draw 'circle 150,100 150,40' -fill black -draw "rectangle 20,20 60,60" -depth 8 "$src"

convert "$src" BMP:picture-v5.bmp            # ImageMagick's default: a V5 header
convert "$src" BMP3:picture.bmp
convert "$src" -colors 64 -compress RLE BMP3:picture-rle8.bmp
convert "$src" picture.gif
convert "$src" picture.jp2
convert "$src" -quality 90 picture.jpg
convert "$src" picture.mng
convert "$src" PCD:picture.pcd
convert "$src" picture.pcx
convert "$src" picture.png
convert "$src" picture.psd
convert "$src" picture.tga
convert "$src" -compress jpeg picture.tif
rm -f "$src"

ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=3:sample_rate=44100" -ac 2 \
  -c:a mp2 -b:a 192k tone.mp2
ffprobe -v error -count_packets -select_streams a:0 -show_entries stream=nb_read_packets \
  -of csv=p=0 tone.mp2 >tone.mp2.frames
