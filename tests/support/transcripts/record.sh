#!/usr/bin/env bash
# Records the output of Debian's MPlayer and MEncoder that the encoder's
# parsers are tested on (committed beside this script):
#   mplayer-identify-good.txt    -identify of a 1280x720 23.976 fps clip with sound
#   mplayer-identify-odd.txt     -identify of a 800x480 50 fps clip without sound
#   mplayer-identify-broken.txt  -identify of a text file named .avi
#   mencoder-good.txt            the conversion command of a good clip (status lines)
#   mencoder-broken.txt          the same command on a text file named .avi
#                                ("Sorry, this file format is not recognized/supported",
#                                 "Cannot open demuxer.")
# Usage: record.sh [OUTDIR]   (default: this folder)
set -euo pipefail
out=$(cd "${1:-$(dirname "$0")}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff -f lavfi -i "testsrc2=size=1280x720:rate=24000/1001:duration=5" -f lavfi -i "sine=frequency=440:duration=5" \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4
ff -f lavfi -i "testsrc2=size=800x480:rate=50:duration=3" -c:v mpeg4 -an odd.avi
printf '<SAMI><BODY><SYNC Start=0><P Class=KRCC>Hello</BODY></SAMI>\n' >clip.smi
echo "just some text" >broken.avi

identify() { mplayer -nosound -vo null -frames 1 -really-quiet -identify "$1" 2>&1 || true; }
identify clip.mp4 >"$out/mplayer-identify-good.txt"
identify odd.avi >"$out/mplayer-identify-odd.txt"
identify broken.avi >"$out/mplayer-identify-broken.txt"

convert() { # the encoder's conversion options, with Unix paths and a font that exists here
  mencoder "$1" -o "$2" -ofps "  23.976" -ovc xvid -xvidencopts max_key_interval=120:bitrate=1000:threads=2 \
    -ffourcc XVID -vf scale -zoom -xy 720 -mc 0 -audio-preload 0.0 -noodml -oac mp3lame -lameopts vbr=0 \
    -lameopts br=128 -af volnorm -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -subcp cp949 \
    -subfont-text-scale 4 -subfont-blur 2 -subfont-outline 2 -sub clip.smi 2>&1 || true
}
convert clip.mp4 VT_clip.mp4.avi >"$out/mencoder-good.txt"
convert broken.avi VT_broken.avi.avi >"$out/mencoder-broken.txt"
