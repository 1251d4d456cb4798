#!/usr/bin/env bash
# One step of `make demo` or `make test`, shown the way a newcomer wants to
# see it: what is being done, roughly how long it takes the first time, and a
# step counter. The tools' own output goes to build/logs/NAME.log; when the
# step fails the log's tail is printed.
#
#   step.sh [--show] [--skip-if CHECK] NAME "WHAT" "ESTIMATE" -- COMMAND [ARGS...]
#
# --show       the command's output goes to the terminal too (tests)
# --skip-if    a shell command: when it succeeds, the step is already done
# The counter: VT_STEP_COUNTER names a file that counts the steps of one make
# run, VT_STEP_TOTAL how many that run has (both set by the Makefile).
set -uo pipefail

show=0
skip_if=""
while [ $# -gt 0 ]; do
  case $1 in
    --show) show=1; shift ;;
    --skip-if) skip_if=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 4 ] && [ "$4" = "--" ] || { echo "usage: step.sh [--show] [--skip-if CHECK] NAME WHAT ESTIMATE -- COMMAND..." >&2; exit 2; }
name=$1 what=$2 estimate=$3
shift 4

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
logs="$top/build/logs"
mkdir -p "$logs"
log="$logs/$name.log"

n=1
if [ -n "${VT_STEP_COUNTER:-}" ]; then
  n=$(($(cat "$VT_STEP_COUNTER" 2>/dev/null || echo 0) + 1))
  echo "$n" >"$VT_STEP_COUNTER"
  # The first step of a run clears the counters of earlier runs.
  [ "$n" -eq 1 ] && find "$(dirname "$VT_STEP_COUNTER")" -maxdepth 1 -name '.steps-*' \
    ! -path "$VT_STEP_COUNTER" -delete 2>/dev/null
fi
counter="[$n]"
[ -n "${VT_STEP_TOTAL:-}" ] && counter="[$n/$VT_STEP_TOTAL]"

if [ -n "$skip_if" ] && bash -c "$skip_if" >/dev/null 2>&1; then
  printf '%s %s: already there\n' "$counter" "$what"
  exit 0
fi

if [ -n "$estimate" ]; then
  printf '%s %s (%s)\n' "$counter" "$what" "$estimate"
else
  printf '%s %s\n' "$counter" "$what"
fi

start=$(date +%s)
{ echo "== $(date '+%F %T') $what"; echo "== $*"; } >"$log"
status=0
if [ "$show" -eq 1 ]; then
  "$@" 2>&1 | tee -a "$log"
  status=${PIPESTATUS[0]}
else
  "$@" >>"$log" 2>&1 </dev/null
  status=$?
fi
took=$(($(date +%s) - start))
took_text="$((took / 60))m$((took % 60))s"
[ "$took" -lt 60 ] && took_text="${took}s"

if [ "$status" -eq 0 ]; then
  printf '%s   done in %s (log: build/logs/%s.log)\n' "$counter" "$took_text" "$name"
  exit 0
fi
if [ "$show" -eq 0 ]; then
  echo "---- the last lines of build/logs/$name.log ----"
  tail -n 40 "$log"
  echo "----"
fi
printf '%s %s FAILED after %s (exit code %d; the whole output: %s)\n' "$counter" "$what" \
  "$took_text" "$status" "$log"
exit "$status"
