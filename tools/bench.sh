#!/usr/bin/env bash
# Runs the benchmarks. Each reports its figures as ratios against a peer
# measured in the same run, or against its goal.
#  - native (build/native/bin/bench_*): conversions against ffmpeg and ImageMagick;
#  - under Wine (build/win): vtmtool save of a 64 MiB recording from micsim
#    beside the raw throughput of the same named pipes and the same SAVE
#    through the recordings page; the encoder engine's CPU cost and
#    status-line latency, and its main window's CPU and label latency during a
#    real conversion; the background page's listing beside identify -ping, its
#    preview beside ImageMagick's decoding, its save run beside vtmtool ebj;
#    the Manager's start-up beside an empty dialog program.
#  - media: our mencoder.exe beside Debian's MEncoder (speed, PSNR, memory) and our
#    mplayer.exe's identification beside Debian's mplayer.
#  - lipsync: our mplayer.exe's preview of flashes with clicks, the screen and
#    the sound card recorded on one clock: how far the sound is from the picture.
# Give section names (native transfer encoder background manager media lipsync) to run only those.
set -euo pipefail
want() { [ -z "$SECTIONS" ] || [[ " $SECTIONS " == *" $1 "* ]]; }
SECTIONS="$*"
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The ratios hold for the machine as loaded as it is: say how loaded it was.
load() { echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) $1"; }
load "at the start"
if want native; then
for b in "$top"/build/native/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
fi

win="$top/build/win/bin"
[ -x "$win/vtmtool.exe" ] || { echo "no Windows build: skipping the Wine benchmarks"; exit 0; }
export WINEPREFIX="$top/build/win/wineprefix" WINEARCH=win64 WINEDEBUG=-all
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then . "$top/cmake/xvfb.sh"; start_xvfb; xvfb_pid=$XVFB_PID; fi
tmp=$(mktemp -d)
cleanup() {
  [ -n "${micsim_pid:-}" ] && kill "$micsim_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap 'cleanup; load "at the end"' EXIT
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
now() { date +%s.%N; }
elapsed() { python3 -c "print($2 - $1)"; }  # seconds from $1 to $2 (two now's)

if want transfer; then
echo "== transfer: vtmtool save of a 64 MiB recording from micsim, beside the raw pipe"
mkdir -p "$tmp/store/mtd1" "$tmp/out"
head -c $((64 << 20)) /dev/urandom >"$tmp/store/mtd1/BIG.MP2"
printf '1\tBig\t1\t1\t2020\t1\tBIG.MP2\n' >"$tmp/store/records.tsv"
pipe='\\.\pipe\vtmic-bench'
wine "$win/micsim.exe" --pipe "$pipe" "$(winpath "$tmp/store")" >/dev/null 2>&1 &
micsim_pid=$!
for _ in $(seq 50); do VT_DEVICE_PATH=$pipe wine "$win/vtmtool.exe" list >/dev/null 2>&1 && break; sleep 0.2; done
# Rounds of vtmtool and the page in turn, so that the machine's other load
# falls on both alike; each round's page time is compared with the same
# round's vtmtool time, and the median of those ratios is reported. A single
# round of either side varies by 10-20 % here: with seven rounds the verdict
# moved by +-5 % from one run to the next.
rounds=${VT_TRANSFER_ROUNDS:-15}
mkdir -p "$tmp/out-page"
starts=() saves=() pages=()
for _ in $(seq "$rounds"); do
  t0=$(now); VT_DEVICE_PATH=$pipe wine "$win/vtmtool.exe" list >/dev/null; t1=$(now)
  VT_DEVICE_PATH=$pipe wine "$win/vtmtool.exe" save "$(winpath "$tmp/out")" 1 >/dev/null; t2=$(now)
  starts+=("$t0,$t1") saves+=("$t1,$t2")
  # The same SAVE through the recordings page (hosted in a program of its own).
  if [ -x "$win/bench_record_page.exe" ]; then
    pages+=("$(VT_DEVICE_PATH=$pipe timeout 300 wine "$win/bench_record_page.exe" "$(winpath "$tmp/out-page")" \
      $((64 << 20)) 2>/dev/null | tr -d '\r' | tail -n 1 | grep -E '^[0-9.]+ [0-9.]+$' | tr ' ' , || echo 0,0)")
  fi
done
raw=$(wine "$win/pipe_copy.exe" | tr -d '\r')
python3 - "$raw" "${starts[*]}" "${saves[*]}" "${pages[*]:-0,0}" <<'PY'
import statistics, sys
raw = float(sys.argv[1])
span = lambda arg: [float(b) - float(a) for a, b in (p.split(",") for p in arg.split())]
# Each round's save less the same round's run with no transfer (start-up
# and the list).
starts = span(sys.argv[2])
transfers = [save - start for save, start in zip(span(sys.argv[3]), starts)]
pages, window_cpu = zip(*((float(r), float(c)) for r, c in (p.split(",") for p in sys.argv[4].split())))
failed = sum(1 for p in pages if p <= 0)
mbs = (64 << 20) / 1e6 / max(1e-6, statistics.median(transfers))
print(f"vtmtool save: {mbs:.1f} MB/s (start-up of {statistics.median(starts):.2f} s left out); raw pipe:"
      f" {raw:.1f} MB/s; protocol throughput ratio {mbs / raw:.2f}x of the raw pipe")
if failed == 0:
    page = statistics.median(pages)
    # The page's time over vtmtool's in each round.
    ratios = sorted((64 << 20) / 1e6 / p / t for p, t in zip(pages, transfers))
    added = (statistics.median(ratios) - 1) * 100
    q1, q3 = ratios[len(ratios) // 4], ratios[(3 * len(ratios)) // 4]
    print(f"recordings page SAVE: {page:.1f} MB/s; the page adds {added:+.1f} % to vtmtool's time"
          f" (goal: at most +5 %; median of {len(ratios)} rounds, middle half {(q1 - 1) * 100:+.0f}"
          f" to {(q3 - 1) * 100:+.0f} %)")
    share = statistics.median(c * p / ((64 << 20) / 1e6) for c, p in zip(window_cpu, pages)) * 100
    print(f"  the window's thread used {share:.1f} % of a core during the page's SAVE (median)")
else:
    print(f"recordings page SAVE: {failed} of {len(pages)} rounds failed")
PY
fi

if want encoder; then
echo "== encoder engine (real MEncoder through the bridge)"
mkdir -p "$tmp/app/bin" "$tmp/video"
cp "$win/bridge.exe" "$tmp/app/bin/mplayer.exe"
cp "$win/bridge.exe" "$tmp/app/bin/mencoder.exe"
cp "$win/redir_child.exe" "$win/bench_encoder.exe" "$tmp/app/"
# A minute of video: a conversion of a few seconds is mostly the window's
# one-off switch to the progress page, and CPU times come in 10 ms steps.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=24000/1001:duration=60" \
  -f lavfi -i "sine=frequency=440:duration=60" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$tmp/video/clip.mp4"
wine "$tmp/app/bench_encoder.exe" "$(winpath "$tmp/app")\\" "$(winpath "$tmp/video/clip.mp4")" | tr -d '\r'
# The same conversion from the real main window, hosted with its own message loop.
if [ -x "$win/bench_encoder_window.exe" ]; then
  mkdir -p "$tmp/app/bin/identify"
  cp "$win/bridge.exe" "$tmp/app/bin/identify/mplayer.exe"
  cp "$win/bench_encoder_window.exe" "$tmp/app/"
  wine "$tmp/app/bench_encoder_window.exe" "$(winpath "$tmp/app")\\" "$(winpath "$tmp/video/clip.mp4")" \
    2>/dev/null | tr -d '\r' | grep -E '^(encoder window|percentage)'
fi
fi

if want background; then
echo "== background page: listing 600 mixed pictures, beside one identify -ping over the same files"
mkdir -p "$tmp/pictures"
for fmt in jpg png bmp tif gif; do
  convert -size 640x480 gradient:navy-orange "$tmp/pictures/$fmt-000.$fmt"
  for i in $(seq -f %03g 1 119); do cp "$tmp/pictures/$fmt-000.$fmt" "$tmp/pictures/$fmt-$i.$fmt"; done
done
# Five rounds, each side in turn; the figure is the median of the rounds' ratios.
ident=() listed=()
for _ in 1 2 3 4 5; do
  t0=$(now); identify -ping "$tmp"/pictures/* >/dev/null; t1=$(now)
  ident+=("$(elapsed "$t0" "$t1")")
  listed+=("$(wine "$win/bench_background_list.exe" "$(winpath "$tmp/pictures")" 2>/dev/null | tr -d '\r' | tail -n 1 | grep -E '^[0-9.]+ [0-9]+ [0-9.]+$' | tr ' ' , || echo "0,0,0")")
done
python3 - "${ident[*]}" "${listed[*]}" <<'PY'
import statistics, sys
ident = [float(t) for t in sys.argv[1].split()]
runs = [tuple(map(float, r.split(","))) for r in sys.argv[2].split()]
if all(r[0] > 0 for r in runs):
    # The page lists at most 500 pictures of a folder: compare per picture.
    ratios = [(page / n) / (i / 600) for (page, n, _), i in zip(runs, ident)]
    page, n, select = sorted(runs)[len(runs) // 2]
    print(f"FillImageList: {page:.3f} s for {n:.0f} pictures ({select:.3f} s from the tree selection);"
          f" identify -ping: {statistics.median(ident):.3f} s for 600 (medians of {len(runs)});"
          f" per picture {statistics.median(ratios):.2f}x identify's time (median of the rounds; goal: at most 0.25x)")
else:
    print("page listing: failed")
PY
echo "== background page: preview of a 4000 x 3000 JPEG, beside ImageMagick decoding it to BMP"
mkdir -p "$tmp/big"
convert -size 4000x3000 gradient:navy-orange -quality 90 "$tmp/big/big.jpg"
# Five rounds, each side in turn; the figure is the median of the rounds' ratios.
magick=() shown=()
for _ in 1 2 3 4 5; do
  t0=$(now); convert "$tmp/big/big.jpg" "bmp:$tmp/big.bmp"; t1=$(now)
  magick+=("$(elapsed "$t0" "$t1")")
  shown+=("$(wine "$win/bench_background_list.exe" "$(winpath "$tmp/big")" big.jpg 2>/dev/null | tr -d '\r' | tail -n 1 | grep -E '^[0-9.]+$' || echo 0)")
done
python3 - "${magick[*]}" "${shown[*]}" <<'PY'
import statistics, sys
magick = [float(t) for t in sys.argv[1].split()]
shown = [float(p) for p in sys.argv[2].split()]
if all(p > 0 for p in shown):
    ratios = [p / m for p, m in zip(shown, magick)]
    print(f"page preview, selection to painted: {statistics.median(shown):.3f} s; ImageMagick to BMP:"
          f" {statistics.median(magick):.3f} s (medians of {len(shown)});"
          f" {statistics.median(ratios):.2f}x its time (median of the rounds; goal: at most 0.25x)")
else:
    print("page preview: failed")
PY
echo "== background page: save run of 100 pictures, beside vtmtool ebj on the same pictures"
mkdir -p "$tmp/hundred" "$tmp/card1" "$tmp/card100"
for fmt in jpg png bmp tif gif; do cp "$tmp"/pictures/$fmt-00[0-9].$fmt "$tmp"/pictures/$fmt-01[0-9].$fmt "$tmp/hundred/"; done
pics=(); for p in "$tmp"/hundred/*; do pics+=("$(winpath "$p")"); done
# Three rounds, each side in turn, the best of each kept.
ones=() hundreds=() saved=()
for _ in 1 2 3; do
  rm -rf "$tmp/card1"/* "$tmp/card100"/*
  t0=$(now); wine "$win/vtmtool.exe" ebj "$(winpath "$tmp/card1")" "${pics[0]}" >/dev/null; t1=$(now)
  wine "$win/vtmtool.exe" ebj "$(winpath "$tmp/card100")" "${pics[@]}" >/dev/null; t2=$(now)
  ones+=("$(elapsed "$t0" "$t1")") hundreds+=("$(elapsed "$t1" "$t2")")
  saved+=("$(wine "$win/bench_background_list.exe" "$(winpath "$tmp/hundred")" --save 2>/dev/null | tr -d '\r' | tail -n 1 | grep -E '^[0-9.]+$' || echo 0)")
done
python3 - "${ones[*]}" "${hundreds[*]}" "${saved[*]}" "${#pics[@]}" <<'PY'
import sys
one, hundred = min(map(float, sys.argv[1].split())), min(map(float, sys.argv[2].split()))
runs = [float(p) for p in sys.argv[3].split()]
page = min(runs) if all(p > 0 for p in runs) else 0
n = float(sys.argv[4])
tool = (hundred - one) / (n - 1)  # one picture's run takes out the start-up
if page > 0:
    print(f"page save run: {page / n * 1000:.1f} ms a picture; vtmtool ebj: {tool * 1000:.1f} ms a picture;"
          f" {page / n / tool:.2f}x its time (best of 3 each; goal: at most 1.2x)")
else:
    print("page save run: failed")
PY
fi

if want manager; then
echo "== Manager start-up: main window visible, beside an empty dialog program"
wine "$win/bench_manager_start.exe" | tr -d '\r'
fi

if want media; then
echo "== media: our mencoder.exe under Wine beside Debian's MEncoder (Xvid), the same 30 s 1080p clip"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=24000/1001:duration=30" \
  -f lavfi -i "sine=frequency=440:duration=30" -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p \
  -c:a aac -shortest "$tmp/film.mp4"
# The Encoder's "Normal" command with both programs' paths (and, natively, a
# font that exists here); no subtitle file, as for most films.
opts=(-ofps "23.976" -ovc xvid -xvidencopts max_key_interval=120:bitrate=1000:threads=2 -ffourcc XVID
      -vf scale -zoom -xy 720 -mc 0 -audio-preload 0.0 -noodml -oac mp3lame -lameopts vbr=0 -lameopts br=128
      -af volnorm -subcp cp949 -subfont-text-scale 4 -subfont-blur 2 -subfont-outline 2)
measure() { # measure OUT -- command...: wall seconds and peak memory (MB) into OUT.time
  local out=$1; shift 2
  /usr/bin/time -f "%e %M" -o "$out.time" "$@" >"$out.log" 2>&1 || true
}
psnr() { # psnr OUTPUT: average PSNR against the source scaled to the output's size
  # Frame against frame by their numbers: paired by their times, the AVI's
  # frames met the source's previous ones and every figure was about 24 dB.
  ffmpeg -nostdin -v info -i "$1" -i "$tmp/film.mp4" \
    -lavfi "[0:v]settb=1/25,setpts=N[o];[1:v]settb=1/25,setpts=N[s];[s][o]scale2ref=flags=bicubic[ref][out];[out][ref]psnr" \
    -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -n 1
}
# Wine's own start (its server and services, half a second and more) is not
# the program's, as Windows has its own running: one server for the section.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
# compare CPUS: five rounds, each MEncoder's run then ours, so that the
# machine's other load falls on both alike, and the medians compared; both
# programs on the cores CPUS (taskset's list) or on all of them ("all").
compare() {
  local pin=() round
  [ "$1" = all ] || pin=(taskset -c "$1")
  for round in 1 2 3 4 5; do
    measure "$tmp/theirs-$round" -- "${pin[@]}" mencoder "$tmp/film.mp4" -o "$tmp/theirs.avi" "${opts[@]}" \
      -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -sub "$tmp/film.smi"
    # Ours also says where its processor time went, stage by stage.
    measure "$tmp/ours-$round" -- env VT_MENCODER_STAGES=1 "${pin[@]}" wine "$win/bin/mencoder.exe" "$(winpath "$tmp/film.mp4")" -o "$(winpath "$tmp/ours.avi")" \
      "${opts[@]}" -font 'C:\windows\Fonts\gulim.ttc' -sub "$(winpath "$tmp/film.smi")"
  done
  python3 - "$(cat "$tmp"/theirs-?.time)" "$(cat "$tmp"/ours-?.time)" "$(psnr "$tmp/theirs.avi")" "$(psnr "$tmp/ours.avi")" <<'PY'
import statistics, sys
def runs(text):  # "seconds kilobytes" a line, one line a round (and time's note of a failed run)
    pairs = [tuple(map(float, line.split())) for line in text.splitlines() if len(line.split()) == 2]
    return [s for s, _ in pairs], max(kb for _, kb in pairs)
theirs, theirs_kb = runs(sys.argv[1])
ours, ours_kb = runs(sys.argv[2])
theirs_s, ours_s = statistics.median(theirs), statistics.median(ours)
theirs_psnr, ours_psnr = float(sys.argv[3] or 0), float(sys.argv[4] or 0)
print(f"MEncoder (native, Xvid): {theirs_s:.1f} s (of {' '.join(f'{t:.1f}' for t in theirs)}), PSNR {theirs_psnr:.2f} dB, peak {theirs_kb / 1024:.0f} MB")
print(f"ours (Wine, FFmpeg):     {ours_s:.1f} s (of {' '.join(f'{t:.1f}' for t in ours)}), PSNR {ours_psnr:.2f} dB, peak {ours_kb / 1024:.0f} MB")
print(f"speed: {theirs_s / ours_s:.2f}x MEncoder's, medians of 5 (goal: at least 2.0x with both cores busy, moonshot 2.5x)")
print(f"PSNR: {ours_psnr - theirs_psnr:+.2f} dB beside MEncoder's (goal: at least -0.5 dB)")
print(f"peak memory: {ours_kb / 1024:.0f} MB (goal: at most 300 MB)")
PY
  tr '\r' '\n' <"$tmp/ours-5.log" | sed -n 's/^Stages/ours, stages (the last round)/p'
}
echo "-- on all $(nproc) cores"
compare all
# The goal was set on a machine of two cores; on a larger one, the same
# comparison on two of its cores as well.
if [ "$(nproc)" -gt 2 ]; then
  echo "-- on two cores (taskset -c 0,1)"
  compare 0,1
fi

echo "== media: identification by our mplayer.exe under Wine beside Debian's mplayer -identify"
ids=() theirs=()
for _ in 1 2 3 4 5; do
  t0=$(now); wine "$win/bin/mplayer.exe" -nosound -vo null -frames 1 -really-quiet -identify \
    "$(winpath "$tmp/film.mp4")" >/dev/null 2>&1; t1=$(now)
  mplayer -nosound -vo null -frames 1 -really-quiet -identify "$tmp/film.mp4" >/dev/null 2>&1; t2=$(now)
  ids+=("$(elapsed "$t0" "$t1")") theirs+=("$(elapsed "$t1" "$t2")")
done
python3 - "${ids[*]}" "${theirs[*]}" "$tmp/identify.best" <<'PY'
import sys
ours, theirs = min(map(float, sys.argv[1].split())), min(map(float, sys.argv[2].split()))
open(sys.argv[3], "w").write(str(ours))
print(f"ours: {ours * 1000:.0f} ms, mplayer: {theirs * 1000:.0f} ms (best of 5 each):"
      f" {ours / theirs:.2f}x its time (goal: at most 1.0x)")
PY

echo "== media: our mplayer.exe previewing a 1280x720 clip into 320x180 under Wine, beside Debian's mplayer -vo x11"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=24000/1001:duration=12" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "$tmp/preview.mp4"
ours=$(wine "$win/preview_host.exe" "$(winpath "$win")" "$(winpath "$tmp/preview.mp4")" 10 direct3d |
  tr -d '\r' | tail -n 1)
/usr/bin/time -f "%U %S" -o "$tmp/mplayer.cpu" mplayer -really-quiet -nosound -vo x11 -zoom -x 320 -y 180 \
  -endpos 10 "$tmp/preview.mp4" >/dev/null 2>&1 || true
python3 - "$ours" "$(cat "$tmp/mplayer.cpu")" "$(cat "$tmp/identify.best")" <<'PY'
import sys
identify = float(sys.argv[3])
values = dict(kv.split("=") for kv in sys.argv[1].split())
ours_cpu, first = float(values["cpu_s"]), float(values["first_picture_s"])
user, system = map(float, sys.argv[2].split()[-2:])
theirs = user + system
print(f"CPU for 10 s of preview: ours {ours_cpu:.2f} s, mplayer -vo x11 {theirs:.2f} s:"
      f" {ours_cpu / theirs:.2f}x (goal: at most 1.0x)")
print(f"first picture {first * 1000:.0f} ms after the player's start, our identification {identify * 1000:.0f} ms:"
      f" {(first - identify) * 1000:+.0f} ms beside it (goal: at most +500 ms)")
PY
fi

if want lipsync; then
echo "== lip-sync of our mplayer.exe's preview, as a person would see and hear it (10 flashes, each with a click)"
# A sound card for the run (cmake/pulse.sh). The screen (x11grab) and the
# sound card's monitor (pulse) are recorded by two ffmpeg processes, each
# stamping what it takes with the wall clock (-copyts keeps the stamps): one
# clock for both.
. "$top/cmake/pulse.sh"
if ! start_pulse "$tmp/sound"; then
  echo "lip-sync: no sound server (pulseaudio): skipped"
else
  # Black with a white picture for 3 frames each second from 1 s on, and at
  # the same instants a 20 ms click (1 kHz) in silence.
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "color=c=black:s=640x360:r=25:d=11.5,format=yuv420p,geq=lum='if(gte(T,0.99)*lt(mod(T+0.01,1),0.11),235,16)':cb=128:cr=128" \
    -f lavfi -i "aevalsrc=if(gte(t\,1)*lt(mod(t\,1)\,0.02)\,0.8*sin(2*PI*1000*t)\,0):s=44100:d=11.5" \
    -c:v mpeg4 -bf 0 -q:v 2 -c:a libmp3lame -b:a 192k "$tmp/flashes.avi"
  # The preview host's window lies at the screen's top left, 320 x 180.
  ffmpeg -nostdin -v error -y -copyts -f x11grab -framerate 50 -video_size 320x180 -t 16 -i "$DISPLAY+0,0" \
    -c:v ffv1 "$tmp/seen.mkv" &
  seen_pid=$!
  ffmpeg -nostdin -v error -y -copyts -f pulse -t 16 -i vt.monitor -c:a pcm_s16le "$tmp/heard.mkv" &
  heard_pid=$!
  sleep 2  # the monitor's recording takes a moment to start
  wine "$win/preview_host.exe" "$(winpath "$win")" "$(winpath "$tmp/flashes.avi")" 13 direct3d \
    >/dev/null 2>&1 || true
  wait "$seen_pid" "$heard_pid" 2>/dev/null || true
  # A file's picture brightness (timestamp,brightness lines, and the time
  # base) and sound (s16, 48 kHz, with its start).
  picture() {
    ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of csv=p=0 "$1" >"$2.base" || true
    ffmpeg -nostdin -v error -copyts -i "$1" -map 0:v:0 \
      -vf "format=yuv420p,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" -f null - 2>/dev/null |
      sed -n 's/.* pts:\([0-9]*\) .*/\1/p; s/.*YAVG=\([0-9.]*\).*/\1/p' | paste -d, - - >"$2" || true
  }
  sound() {
    ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of csv=p=0 "$1" >"$2.start" || true
    ffmpeg -nostdin -v error -y -i "$1" -map 0:a:0 -ac 1 -ar 48000 -f s16le "$2" || true
  }
  picture "$tmp/flashes.avi" "$tmp/file.picture"
  sound "$tmp/flashes.avi" "$tmp/file.sound"
  picture "$tmp/seen.mkv" "$tmp/seen.picture"
  sound "$tmp/heard.mkv" "$tmp/seen.sound"
  python3 - "$tmp/file" "$tmp/seen" <<'PY'
import statistics, struct, sys

def offsets(prefix):
    num, den = open(prefix + ".picture.base").read().strip().split("/")
    rows = []
    for line in open(prefix + ".picture"):
        parts = line.strip().split(",")
        if len(parts) == 2 and parts[0] and parts[1]:
            rows.append((int(parts[0]) * int(num) / int(den), float(parts[1])))
    start = float(open(prefix + ".sound.start").read().strip() or 0)
    raw = open(prefix + ".sound", "rb").read()
    samples = struct.unpack(f"<{len(raw) // 2}h", raw[: len(raw) // 2 * 2])
    # The flashes: the first frame brighter than the middle after a dark one.
    flashes = [t for (t, y), (_, before) in zip(rows[1:], rows) if y > 128 >= before]
    # The clicks: the first sample over a tenth of full scale after 0.3 s of quiet.
    clicks, quiet = [], 0
    for i, s in enumerate(samples):
        if abs(s) > 3277:
            if quiet >= 0.3 * 48000:
                clicks.append(start + i / 48000)
            quiet = 0
        else:
            quiet += 1
    pairs = []
    for f in flashes:
        near = [c for c in clicks if abs(c - f) < 0.5]
        if near:
            pairs.append(min(near, key=lambda c: abs(c - f)) - f)
    return flashes, clicks, pairs

_, _, in_file = offsets(sys.argv[1])
flashes, clicks, seen = offsets(sys.argv[2])
if len(seen) < 5 or not in_file:
    print(f"lip-sync: {len(flashes)} flashes and {len(clicks)} clicks seen, {len(seen)} paired: too few to say")
else:
    # What the file itself holds (its frames' and the MP3's own delays) is not the player's.
    base = statistics.median(in_file)
    ms = sorted((p - base) * 1000 for p in seen)
    print(f"sound after picture over {len(ms)} flashes: median {statistics.median(ms):+.0f} ms, from {ms[0]:+.0f}"
          f" to {ms[-1]:+.0f} ms (goal: no more than 45 ms ahead, no more than 125 ms behind; the screen is read"
          f" every 20 ms; the file itself holds {base * 1000:+.0f} ms, taken out)")
PY
  stop_pulse
fi
fi
