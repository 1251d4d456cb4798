#!/usr/bin/env bash
# Test inputs of the preview (our mplayer.exe -wid), made with ffmpeg and iconv:
#   make-preview-media.sh OUTDIR
#   가사 폴더.v2/노래.mp4   640x360, 25 fps, H.264 + AAC, 6 s of one even colour;
#                           노래.smi beside it (Korean, code page 949: a cue from
#                           0.2 s to the end)
#   plain/노래.mp4          the same clip without a SAMI file
#   joined.ts               352x288, 25 fps, MPEG-2 + AAC in a transport stream,
#                           4.5 s: stereo at 48 kHz, then 5.1 at 44.1 kHz, then
#                           stereo at 48 kHz again, 1.5 s each (as a broadcast
#                           recording switches), a tone throughout
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
mkdir -p "가사 폴더.v2" plain
ff -f lavfi -i "color=c=0x406080:size=640x360:rate=25:duration=6" \
  -f lavfi -i "sine=frequency=440:duration=6:sample_rate=44100" \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "가사 폴더.v2/노래.mp4"
cp "가사 폴더.v2/노래.mp4" plain/
printf '<SAMI>\r\n<HEAD><TITLE>노래</TITLE></HEAD>\r\n<BODY>\r\n<SYNC Start=200><P Class=KRCC>안녕하세요 노래방\r\n</BODY>\r\n</SAMI>\r\n' |
  iconv -f UTF-8 -t CP949 >"가사 폴더.v2/노래.smi"
# Each piece's timestamps go on from the last one's end, so the joined
# stream plays straight through.
piece() {  # OFFSET CHANNELS RATE FILE
  ff -f lavfi -i "testsrc2=size=352x288:rate=25:duration=1.5" \
    -f lavfi -i "sine=frequency=330:duration=1.5:sample_rate=$3" \
    -c:v mpeg2video -c:a aac -ac "$2" -ar "$3" -shortest -output_ts_offset "$1" "$4"
}
piece 0 2 48000 joined-1.ts
piece 1.5 6 44100 joined-2.ts
piece 3 2 48000 joined-3.ts
cat joined-1.ts joined-2.ts joined-3.ts >joined.ts
rm joined-1.ts joined-2.ts joined-3.ts
