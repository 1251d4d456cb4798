#!/usr/bin/env bash
# Feeds damaged copies of a few clips to our mencoder.exe under Wine, with
# the Encoder's "Normal" command line, and checks each run as the Encoder and
# a person would: no crash, no run longer than twice the clip's length, and
# either a complete output (exit 0, no "Sorry,", a file ffprobe reads with
# its picture and sound ending together) or a failure the Encoder sees
# ("Sorry," or "Cannot open demuxer.", exit non-zero) with no file under the
# output's name and no temporary file left beside it.
#   tools/fuzz-media.sh [SECONDS]     (default 600)
# Needs the Windows build (build/win). Inputs that showed a problem are kept
# in build/fuzz-media/ with the run's output beside them.
set -euo pipefail
seconds=${1:-600}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe="$top/build/win/bin/bin/mencoder.exe"
[ -f "$exe" ] || { echo "no $exe: build the Windows programs first" >&2; exit 2; }
export WINEPREFIX="$top/build/win/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
keep="$top/build/fuzz-media"
mkdir -p "$keep"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# Clips of the kinds the Encoder takes, 10 s each.
length=10
ff() { ffmpeg -nostdin -v error -y "$@"; }
src="-f lavfi -i testsrc2=size=480x270:rate=25:duration=$length -f lavfi -i sine=frequency=440:duration=$length"
ff $src -c:v libx264 -preset veryfast -g 25 -c:a aac -shortest "$work/clip.mp4"
ff $src -c:v mpeg2video -c:a ac3 -shortest "$work/clip.ts"
ff $src -c:v mpeg4 -c:a libmp3lame -shortest "$work/clip.avi"
ff $src -c:v libx264 -preset veryfast -c:a libvorbis -shortest "$work/clip.mkv"
ff $src -c:v wmv2 -c:a wmav2 -shortest "$work/clip.wmv"
clips=(clip.mp4 clip.ts clip.avi clip.mkv clip.wmv)

# damage IN OUT SEED: one of bytes flipped, cut short, a header zeroed, a
# block of noise, a block repeated; says which.
damage() {
  python3 - "$@" <<'PY'
import random, sys
src, dst, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = bytearray(open(src, "rb").read())
r = random.Random(seed)
n = len(data)
kind = r.choice(["flip", "cut", "zero-header", "noise", "repeat"])
if kind == "flip":
    for _ in range(r.randrange(1, 64)):
        data[r.randrange(n)] ^= 1 << r.randrange(8)
elif kind == "cut":
    data = data[:r.randrange(n)]
elif kind == "zero-header":
    size = r.choice([16, 256, 4096])
    start = r.choice([0, r.randrange(n)])
    data[start:start + size] = bytes(len(data[start:start + size]))
elif kind == "noise":
    start, size = r.randrange(n), r.randrange(1, 65536)
    data[start:start + size] = bytes(r.randrange(256) for _ in range(len(data[start:start + size])))
else:
    start, size = r.randrange(n), r.randrange(1, 65536)
    data[start:start] = data[start:start + size]
open(dst, "wb").write(data)
print(kind)
PY
}

runs=0 complete=0 failed=0 problems=0
end=$(($(date +%s) + seconds))
seed=${FUZZ_SEED:-$(date +%s)}
while [ "$(date +%s)" -lt "$end" ]; do
  clip=${clips[$((runs % ${#clips[@]}))]}
  seed=$((seed + 1))
  name="d$seed-$clip"
  input="$work/$name"
  output="$work/VT_$name.avi"
  kind=$(damage "$work/$clip" "$input" "$seed")
  rm -f "$output" "$output.part"
  start=$(date +%s.%N)
  set +e
  timeout $((2 * length)) wine "$exe" "$(winpath "$input")" -o "$(winpath "$output")" -ofps 25.000 \
    -ovc xvid -xvidencopts max_key_interval=120:bitrate=1000:threads=2 -ffourcc XVID -mc 0 \
    -audio-preload 0.0 -noodml -oac mp3lame -lameopts vbr=0 -lameopts br=128 -af volnorm \
    -font 'C:\windows\Fonts\gulim.ttc' -subcp cp949 -subfont-text-scale 4 -subfont-blur 2 \
    -subfont-outline 2 -sub "$(winpath "${input%.*}.smi")" >"$work/out.txt" 2>&1
  code=$?
  set -e
  took=$(python3 -c "print(f'{$(date +%s.%N) - $start:.1f}')")
  runs=$((runs + 1))
  said_failure=0
  grep -aq -e 'Sorry,' -e 'Cannot open demuxer\.' "$work/out.txt" && said_failure=1
  problem=""
  if [ "$code" = 124 ]; then
    problem="ran longer than $((2 * length)) s"
  elif [ "$code" = 0 ]; then
    if [ "$said_failure" = 1 ]; then
      problem="exit 0 but a failure text"
    elif [ ! -f "$output" ] || [ -f "$output.part" ]; then
      problem="exit 0 without the output in place"
    else
      read -r pic snd < <(ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames,sample_rate \
        -of csv=p=0 "$output" | python3 -c '
import sys
pic = snd = -1
for line in sys.stdin:
    f = line.strip().split(",")
    try:
        if f[0] == "video": pic = int(f[1]) / 25
        if f[0] == "audio": snd = int(f[2]) * 1152 / int(f[1])
    except (ValueError, IndexError, ZeroDivisionError):
        pass  # not counted: unreadable
print(pic, snd)')
      if python3 -c "import sys; p, s = $pic, $snd; sys.exit(0 if p > 0 and (s < 0 or abs(p - s) <= 0.08) else 1)"; then
        complete=$((complete + 1))
      else
        problem="output unreadable or picture ($pic s) and sound ($snd s) apart"
      fi
    fi
  else
    if [ "$said_failure" = 0 ]; then
      problem="exit $code without a failure text (a crash?)"
    elif [ -f "$output" ] || [ -f "$output.part" ]; then
      problem="failed but left a file"
    else
      failed=$((failed + 1))
    fi
  fi
  if [ -n "$problem" ]; then
    problems=$((problems + 1))
    cp "$input" "$keep/$name"
    cp "$work/out.txt" "$keep/$name.out.txt"
    echo "PROBLEM $name ($kind, ${took}s): $problem"
  fi
  rm -f "$input" "$output" "$output.part"
done
echo "$runs runs: $complete complete outputs, $failed clean failures, $problems problems (kept in $keep)"
[ "$problems" = 0 ]
