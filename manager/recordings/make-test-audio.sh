#!/usr/bin/env bash
# Makes the recording-audio test inputs with ffmpeg:   make-test-audio.sh OUTDIR
#  - voice.adpcm: raw ADPCM bytes from ffmpeg's adpcm_yamaha encoder (32000 Hz mono)
#    of a real signal (a chirp with noise), and voice.ref.s16: ffmpeg's own decoding
#    of those bytes (signed 16-bit mono);
#  - song-RATE-CH.mp2: MP2 files at 32000, 44100 and 48000 Hz, mono and stereo, and
#    song-RATE-CH.ref.s16: ffmpeg's decoding of each (signed 16-bit, native channels).
#  - song-44100-2.mp3, song-lsf.mp3: Layer III streams (MPEG-1 stereo, MPEG-2 mono).
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
# adpcm_bytes NAME: the ADPCM bytes of NAME.wav's data chunk into NAME.adpcm.
adpcm_bytes() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1] + ".wav", "rb").read()
pos = 12
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
    if tag == b"data":
        open(sys.argv[1] + ".adpcm", "wb").write(data[pos + 8:pos + 8 + size])
        break
    pos += 8 + size + (size & 1)
PY
}

ff -f lavfi -i "aevalsrc=0.45*sin(2*PI*(200+900*t)*t)+0.05*(random(0)-0.5):s=32000:d=4" \
  -ac 1 -c:a adpcm_yamaha -f wav voice.wav
adpcm_bytes voice
ff -i voice.wav -f s16le -c:a pcm_s16le voice.ref.s16

for rate in 32000 44100 48000; do
  for ch in 1 2; do
    name=song-$rate-$ch
    left="0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1250*t)"
    right="0.3*sin(2*PI*660*t)+0.2*sin(2*PI*2100*t)"
    expr=$left
    [ "$ch" = 2 ] && expr="$left|$right"
    ff -f lavfi -i "aevalsrc=$expr:s=$rate:d=3" -ac "$ch" -c:a mp2 -b:a 160k "$name.mp2"
    ff -i "$name.mp2" -f s16le -c:a pcm_s16le "$name.ref.s16"
  done
done

# Small frames: MPEG-2 Layer II at 24000 Hz and 8 kbit/s (48-byte frames).
ff -f lavfi -i "aevalsrc=0.4*sin(2*PI*300*t):s=24000:d=3" -ac 1 -c:a mp2 -b:a 8k song-lsf.mp2
ff -i song-lsf.mp2 -f s16le -c:a pcm_s16le song-lsf.ref.s16

# Ladders of tones for the tests that listen to PLAY: one tone a second, 500,
# 700, ... 1500 Hz at 0.3 of full scale; as ADPCM (32000 Hz mono, raw bytes as
# in a recording) and as MP2 (44100 Hz, the same ladder on both channels),
# each with ffmpeg's decoding (signed 16-bit, native channels) for its level.
ladder="0.3*sin(2*PI*(500+200*floor(t))*t)"
ff -f lavfi -i "aevalsrc=$ladder:s=32000:d=6" -ac 1 -c:a adpcm_yamaha -f wav ladder.wav
adpcm_bytes ladder
ff -i ladder.wav -f s16le -c:a pcm_s16le ladder.ref.s16
ff -f lavfi -i "aevalsrc=$ladder|$ladder:s=44100:d=6" -c:a mp2 -b:a 192k ladder-44100-2.mp2
ff -i ladder-44100-2.mp2 -f s16le -c:a pcm_s16le ladder-44100-2.ref.s16

# Layer III beside Layer II, for the decoder's handling of other frame kinds:
# MPEG-1 (36 slots a frame) and MPEG-2 (18 slots a frame).
ff -f lavfi -i "aevalsrc=0.4*sin(2*PI*500*t)|0.3*sin(2*PI*800*t):s=44100:d=2" -ac 2 -c:a libmp3lame -b:a 128k song-44100-2.mp3
ff -f lavfi -i "aevalsrc=0.4*sin(2*PI*500*t):s=22050:d=2" -ac 1 -c:a libmp3lame -b:a 32k song-lsf.mp3
