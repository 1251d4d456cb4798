#!/usr/bin/env bash
# Test inputs of our mencoder.exe's conversions, made with ffmpeg (and
# python3 for the damage):
#   make-conversion-media.sh OUTDIR
#   film.mp4        640x360, 23.976 fps, 96 frames (black, the last one white), AAC, 4 s
#   cover.mp4       one still picture (a song's cover) and 4 s of sound
#   Sorry, Sorry.mp4  a 2 s clip whose name holds the Encoder's failure word
#   joined.ts       2 s of stereo AC-3 at 48 kHz, then 2 s of 5.1 at 44.1 kHz
#                   (a broadcast recording), the clock running on
#   jump.ts         2 s, then 2 s whose clock jumps an hour ahead (a damaged stamp)
#   damaged.mp4     4 s, 25 fps, packets in its middle overwritten with noise
#   truncated.ts    4 s cut short at 60 % of its bytes
#   long.mp4        20 s of moving pictures, for a conversion stopped half-way
#   stream.ts       20 s, 320x240 MPEG-2 + MP2, to be read through a pipe that breaks
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
tone() { echo "sine=frequency=$1:duration=$2:sample_rate=${3:-44100}"; }

ff -f lavfi -i "color=c=black:size=640x360:rate=24000/1001:duration=4" -f lavfi -i "$(tone 440 4)" \
  -vf "drawbox=c=white:t=fill:enable='eq(n,95)'" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest film.mp4

ff -f lavfi -i "color=c=0x804020:size=640x480:rate=25" -frames:v 1 -c:v libx264 -pix_fmt yuv420p picture.mp4
ff -i picture.mp4 -f lavfi -i "$(tone 330 4)" -c:v copy -c:a aac cover.mp4
rm picture.mp4

ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" -f lavfi -i "$(tone 440 2)" \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "Sorry, Sorry.mp4"

# Transport streams joined byte for byte, as recorders write them; the second
# part's clock starts where the first part's pictures end (1.44 s + 2 s), or
# an hour later.
part() { # part FILE OFFSET CHANNELS RATE FREQUENCY
  ff -f lavfi -i "testsrc2=size=352x288:rate=25:duration=2" -f lavfi -i "$(tone "$5" 2 "$4")" \
    -c:v mpeg2video -c:a ac3 -ac "$3" -shortest -output_ts_offset "$2" "$1"
}
part a.ts 0 2 48000 440
part b.ts 2.04 6 44100 660
cat a.ts b.ts >joined.ts
part b.ts 3602.04 2 48000 440
cat a.ts b.ts >jump.ts
rm a.ts b.ts

ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=4" -f lavfi -i "$(tone 440 4)" \
  -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -shortest damaged.mp4
# Packets in the middle overwritten with noise, the noise chosen so that a
# decoder reports a failure other than "invalid data" (the AAC decoder does
# for some), as decoders do for single damaged packets.
ffprobe -v error -show_entries packet=stream_index,pos,size -of csv=p=0 damaged.mp4 >packets.csv
python3 - damaged.mp4 packets.csv <<'PY'
import random, subprocess, sys
clip, table = sys.argv[1], sys.argv[2]
good = open(clip, "rb").read()
packets = [tuple(int(v) for v in line.split(",")[:3]) for line in open(table) if line.strip()]
video = [p for p in packets if p[0] == 0]
audio = [p for p in packets if p[0] == 1]
hit = video[len(video) // 2:len(video) // 2 + 3] + audio[len(audio) // 2:len(audio) // 2 + 10]
for seed in range(1, 500):
    noise = random.Random(seed)
    data = bytearray(good)
    for _, size, pos in hit:
        for i in range(pos + 1, pos + size):
            data[i] = noise.randrange(256)
    open(clip, "wb").write(data)
    log = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    errors = [l for l in log.splitlines() if l.startswith("Error while decoding")]
    if any("Invalid data" not in l for l in errors):
        break
else:
    sys.exit("no noise made a decoder fail otherwise than with invalid data")
PY
rm packets.csv
ff -f lavfi -i "testsrc2=size=352x288:rate=25:duration=4" -f lavfi -i "$(tone 440 4)" \
  -c:v mpeg2video -c:a mp2 -shortest whole.ts
head -c $(($(stat -c %s whole.ts) * 6 / 10)) whole.ts >truncated.ts
rm whole.ts

ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=20" -f lavfi -i "$(tone 330 20)" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest long.mp4
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=20" -f lavfi -i "$(tone 330 20)" \
  -c:v mpeg2video -c:a mp2 -shortest stream.ts
