#!/usr/bin/env bash
# Test inputs of our mencoder.exe and mplayer.exe, made with ffmpeg and iconv:
#   make-test-media.sh OUTDIR
#   노래 폴더.v1/노래.mp4   1280x720, 23.976 fps, H.264 + AAC, 4 s; 노래.smi beside it
#                           (Korean, code page 949: a cue from 1 s to 3 s)
#   still.mp4               the same picture without the SAMI file (for comparison)
#   nosound.avi             800x480, 50 fps, MPEG-4, no sound, 2 s
#   odd.mkv                 721x405, 29.97 fps, H.264 4:4:4 + Vorbis, 2 s
#   clip.wmv                320x240, 15 fps, WMV2 + WMA2, 2 s
#   clip.ts                 352x288, 25 fps, MPEG-2 + MP2 in a transport stream, 2 s
#   fake.avi                a text file named .avi
#   motion.mp4              640x360, 25 fps, H.264 + AAC, 30 s of moving pictures,
#                           a ladder of tones for sound (300 Hz + 100 Hz a second)
#   ladder5.mp4             320x180, its first 5 s
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
mkdir -p "노래 폴더.v1"
# A still picture (an even grey over the lower part) shows burnt-in text plainly.
ff -f lavfi -i "color=c=0x406080:size=1280x720:rate=24000/1001:duration=4" \
  -f lavfi -i "sine=frequency=440:duration=4:sample_rate=44100" \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "노래 폴더.v1/노래.mp4"
cp "노래 폴더.v1/노래.mp4" still.mp4
printf '<SAMI>\r\n<HEAD><TITLE>노래</TITLE></HEAD>\r\n<BODY>\r\n<SYNC Start=1000><P Class=KRCC>안녕하세요 노래방\r\n<SYNC Start=3000><P Class=KRCC>&nbsp;\r\n</BODY>\r\n</SAMI>\r\n' |
  iconv -f UTF-8 -t CP949 >"노래 폴더.v1/노래.smi"
ff -f lavfi -i "testsrc2=size=800x480:rate=50:duration=2" -c:v mpeg4 -an nosound.avi
ff -f lavfi -i "testsrc2=size=720x404:rate=30000/1001:duration=2" -f lavfi -i "sine=duration=2" \
  -vf scale=721:405,format=yuv444p \
  -c:v libx264 -pix_fmt yuv444p -c:a libvorbis -shortest odd.mkv
ff -f lavfi -i "testsrc2=size=320x240:rate=15:duration=2" -f lavfi -i "sine=duration=2" \
  -c:v wmv2 -c:a wmav2 -shortest clip.wmv
ff -f lavfi -i "testsrc2=size=352x288:rate=25:duration=2" -f lavfi -i "sine=duration=2" \
  -c:v mpeg2video -c:a mp2 -shortest clip.ts
echo "this is not a video" >fake.avi
# For the preview: 30 s of moving pictures with sound, small enough to be
# quick. The sound is a ladder of tones, 300 Hz in the first second, 100 Hz
# more each second after (3200 Hz in the last): what is heard says when in the
# clip the sound is. ladder5.mp4: its first 5 s, to be heard to its end.
ladder="0.3*sin(2*PI*(300+100*floor(t))*t)"
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=30" -f lavfi -i "aevalsrc=$ladder:s=44100:d=30" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest motion.mp4
ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=5" -f lavfi -i "aevalsrc=$ladder:s=44100:d=5" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest ladder5.mp4
