#!/usr/bin/env bash
# Makes a micsim store with ffmpeg:   make-demo-store.sh STORE_DIR
#   mtd1/REC00001.ADP, mtd1/REC00002.ADP: ADPCM (ffmpeg's adpcm_yamaha, 32000 Hz
#     mono) framed as the microphone stores it: a 512-byte header starting
#     "EGRD", the ADPCM data, 512 trailing bytes;
#   mtd2/REC00003.MP2: an MP2 stream followed by 512 bytes;
#   records.tsv: song number, title, nation, quality, year, partition, file name.
set -euo pipefail
store=$1
mkdir -p "$store/mtd1" "$store/mtd2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -v error -y "$@"; }

# A little tune: notes of a scale, with some vibrato and noise.
tune="0.35*sin(2*PI*(262*pow(2\\,floor(mod(t*2\\,8))/12)+3*sin(2*PI*5*t))*t)+0.02*(random(0)-0.5)"
adp() { # adp NAME SECONDS
  ff -f lavfi -i "aevalsrc=$tune:s=32000:d=$2" -ac 1 -c:a adpcm_yamaha -f wav "$tmp/a.wav"
  python3 - "$tmp/a.wav" "$store/mtd1/$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos = 12
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
    if tag == b"data":
        adpcm = data[pos + 8:pos + 8 + size]
        break
    pos += 8 + size + (size & 1)
header = b"EGRD" + bytes(508)
open(sys.argv[2], "wb").write(header + adpcm + bytes(512))
PY
}
adp REC00001.ADP 20
adp REC00002.ADP 8
ff -f lavfi -i "aevalsrc=$tune|0.8*($tune):s=44100:d=15" -c:a mp2 -b:a 192k "$tmp/s.mp2"
cat "$tmp/s.mp2" <(head -c 512 /dev/zero) >"$store/mtd2/REC00003.MP2"

printf '%s\n' \
  "1	Moon River	82	3	2009	1	REC00001.ADP" \
  "2	Autumn Leaves	82	2	2011	1	REC00002.ADP" \
  "3	Fly Me to the Moon	1	3	0	2	REC00003.MP2" >"$store/records.tsv"
