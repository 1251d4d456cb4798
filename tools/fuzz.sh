#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz preset, one after the other.
#   tools/fuzz.sh [SECONDS_EACH] [TARGET...]     (default 600 s, all targets)
# Seeds come from the test fixtures; findings land in build/fuzz/artifacts/,
# and any finding (a crash, a leak, a time-out) makes the script fail.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(adpcm mp2 frameinfo ebj device sami)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
fx="$top/build/native/fixtures"
out="$top/build/fuzz"
mkdir -p "$out/artifacts" "$out/logs"
found=()
for t in "${targets[@]}"; do
  corpus="$out/corpus/$t"
  mkdir -p "$corpus"
  case $t in
    adpcm) [ -f "$fx/audio/voice.adpcm" ] && head -c 4096 "$fx/audio/voice.adpcm" >"$corpus/seed-voice" ;;
    mp2 | frameinfo)
      for f in "$fx"/audio/*.mp2; do [ -f "$f" ] && head -c 20000 "$f" >"$corpus/seed-$(basename "$f")"; done
      cp "$top"/manager/recordings/testdata/*.bin "$corpus/" ;;
    ebj)
      i=0
      for ext in jpg png tga psd; do
        f="$fx/pictures/small/picture.$ext"
        [ -f "$f" ] && { printf "\\x$(printf %02x $i)"; cat "$f"; } >"$corpus/seed-$ext"
        i=$((i + 1))
      done
      # The library's earlier findings, in this target's input form.
      cp "$top"/manager/background/testdata/*.bin "$corpus/" ;;
    sami) # two bytes a character, as the target reads them
      iconv -f UTF-8 -t UTF-16LE <"$top/encoder/engine/make-test-video.sh" >"$corpus/seed-script" ;;
  esac
  echo "== fuzz_$t for $seconds s"
  # A failed allocation returns null, as it does outside the sanitizer
  # (FreeImage asks for whatever size a damaged header claims, and copes).
  # Leaks are looked for after each input and once more at exit, in every
  # target: a leak ends the run as a finding.
  if ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 "$out/bin/fuzz_$t" "$corpus" \
    -max_total_time="$seconds" -max_len=100000 -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$out/artifacts/$t-" -print_final_stats=1 >"$out/logs/$t.log" 2>&1; then
    :
  else
    echo "fuzz_$t stopped with a finding: see $out/logs/$t.log"
    found+=("$t")
  fi
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs|ERROR' "$out/logs/$t.log" | tail -3 || true
done
if [ ${#found[@]} -gt 0 ]; then
  echo "findings in: ${found[*]} (inputs in $out/artifacts/)"
  exit 1
fi
