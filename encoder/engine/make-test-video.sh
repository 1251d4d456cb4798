#!/usr/bin/env bash
# Test inputs of the encoder, made with ffmpeg:   make-test-video.sh OUTDIR
#   clip.mp4  1280x720, 23.976 fps, with sound, 5 s; clip.smi beside it (SAMI)
#   fake.avi  a text file named .avi
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=24000/1001:duration=5" \
  -f lavfi -i "sine=frequency=440:duration=5" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4
cat >clip.smi <<'SAMI'
<SAMI>
<HEAD><TITLE>clip</TITLE></HEAD>
<BODY>
<SYNC Start=0><P Class=KRCC>Hello karaoke
<SYNC Start=2500><P Class=KRCC>Second line
</BODY>
</SAMI>
SAMI
echo "this is not a video" >fake.avi
