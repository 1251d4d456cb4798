#!/usr/bin/env bash
# Makes the background-picture test inputs with ImageMagick:
#   small/picture.TYPE  100x100 of every accepted type that has a signature
#   large/picture.TYPE  1600x1200 of each, and large/picture-4000.jpg (4000x3000)
#   large/picture-12000.jpg 12000x9000: a valid photo far above the usual sizes
#   portrait.png        200x600: left half red, right half blue
#   picture.pcd         Photo CD (no signature: never recognised by content)
#   reference-q75.jpg   ImageMagick's own quality-75 JPEG, for its tables
#   usage: make-test-pictures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out/small" "$out/large"
cd "$out"

make_set() { # make_set DIR WIDTH HEIGHT
  local dir=$1 w=$2 h=$3 src
  src=$(mktemp --suffix=.ppm)
  convert -size "${w}x${h}" -depth 8 gradient:'#20a040-#f0d020' \
    -fill '#3050e0' -draw "circle $((w / 2)),$((h / 2)) $((w / 2)),$((h / 5))" -depth 8 "$src"
  convert "$src" "BMP:$dir/picture.bmp"
  convert "$src" -colors 200 "$dir/picture.gif"
  convert "$src" "$dir/picture.jp2"
  convert "$src" -quality 92 "$dir/picture.jpg"
  convert "$src" "$dir/picture.mng"
  convert "$src" "$dir/picture.pcx"
  convert "$src" "$dir/picture.png"
  convert "$src" "$dir/picture.psd"
  convert "$src" "$dir/picture.tga"
  convert "$src" -compress lzw "$dir/picture.tif"
  rm -f "$src"
}
make_set small 100 100
make_set large 1600 1200
convert -size 4000x3000 -depth 8 plasma:fractal -seed 7 -quality 90 large/picture-4000.jpg

convert -size 12000x9000 xc:'#3050e0' -fill '#f0d020' -draw "circle 6000,4500 6000,1500" \
  -quality 80 large/picture-12000.jpg
convert -size 100x600 xc:'#ff0000' -size 100x600 xc:'#0000ff' +append -depth 8 portrait.png
convert -size 300x200 -depth 8 gradient:red-blue PCD:picture.pcd
convert -size 720x576 -depth 8 gradient:red-blue -type TrueColor -quality 75 reference-q75.jpg
