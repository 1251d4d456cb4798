#!/usr/bin/env bash
# Runs the benchmarks. Each reports its figures as ratios against a peer
# measured in the same run, or against its goal.
#  - native (build/native/bin/bench_*): conversions against ffmpeg and ImageMagick;
#  - under Wine (build/win): vtmtool save of a 64 MiB recording from micsim
#    beside the raw throughput of the same named pipes and the same SAVE
#    through the recordings page; the encoder engine's CPU cost and
#    status-line latency; the Manager's start-up beside an empty dialog program.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for b in "$top"/build/native/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done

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
trap cleanup EXIT
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
now() { date +%s.%N; }

echo "== transfer: vtmtool save of a 64 MiB recording from micsim, beside the raw pipe"
mkdir -p "$tmp/store/mtd1" "$tmp/out"
head -c $((64 << 20)) /dev/urandom >"$tmp/store/mtd1/BIG.MP2"
printf '1\tBig\t1\t1\t2020\t1\tBIG.MP2\n' >"$tmp/store/records.tsv"
pipe='\\.\pipe\vtmic-bench'
wine "$win/micsim.exe" --pipe "$pipe" "$(winpath "$tmp/store")" >/dev/null 2>&1 &
micsim_pid=$!
for _ in $(seq 50); do VT_DEVICE_PATH=$pipe wine "$win/vtmtool.exe" list >/dev/null 2>&1 && break; sleep 0.2; done
t0=$(now); VT_DEVICE_PATH=$pipe wine "$win/vtmtool.exe" list >/dev/null; t1=$(now)
t2=$(now); VT_DEVICE_PATH=$pipe wine "$win/vtmtool.exe" save "$(winpath "$tmp/out")" 1 >/dev/null; t3=$(now)
raw=$(wine "$win/pipe_copy.exe" | tr -d '\r')
# The same SAVE through the recordings page (hosted in a program of its own).
page=0
if [ -x "$win/bench_record_page.exe" ]; then
  mkdir -p "$tmp/out-page"
  page=$(VT_DEVICE_PATH=$pipe wine "$win/bench_record_page.exe" "$(winpath "$tmp/out-page")" $((64 << 20)) \
    2>/dev/null | tr -d '\r' || echo 0)
fi
python3 - "$t0" "$t1" "$t2" "$t3" "$raw" "$page" <<'PY'
import sys
t0, t1, t2, t3, raw, page = map(float, sys.argv[1:])
start = t1 - t0  # a run with no transfer: start-up and the list
mbs = (64 << 20) / 1e6 / max(1e-6, (t3 - t2) - start)
print(f"vtmtool save: {mbs:.1f} MB/s (start-up of {start:.2f} s left out); raw pipe: {raw:.1f} MB/s;"
      f" protocol throughput ratio {mbs / raw:.2f}x of the raw pipe")
if page > 0:
    added = (mbs / page - 1) * 100
    print(f"recordings page SAVE: {page:.1f} MB/s; the page adds {added:+.1f} % to vtmtool's time"
          f" (goal: at most +5 %)")
PY

echo "== encoder engine (real MEncoder through the bridge)"
mkdir -p "$tmp/app/bin" "$tmp/video"
cp "$win/bridge.exe" "$tmp/app/bin/mplayer.exe"
cp "$win/bridge.exe" "$tmp/app/bin/mencoder.exe"
cp "$win/redir_child.exe" "$win/bench_encoder.exe" "$tmp/app/"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=24000/1001:duration=20" \
  -f lavfi -i "sine=frequency=440:duration=20" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$tmp/video/clip.mp4"
wine "$tmp/app/bench_encoder.exe" "$(winpath "$tmp/app")\\" "$(winpath "$tmp/video/clip.mp4")" | tr -d '\r'

echo "== Manager start-up: main window visible, beside an empty dialog program"
wine "$win/bench_manager_start.exe" | tr -d '\r'
