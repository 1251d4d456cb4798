#!/usr/bin/env bash
# Runs the Windows suite N times in a row from a clean clone, each run with a
# fresh Wine prefix, and counts the failures: how `make test` fares on a new
# machine, run after run.
#
#   tools/soak-win.sh [-n RUNS] [-j JOBS] [-b] [-d CLONE] [REV]   (default: 5 runs of HEAD)
#
# -b keeps one core busy during the runs (a plain busy loop, stopped at the
# end): a machine doing something else beside the tests.
#
# The clone lies in build/soak/clone (made anew and built with make
# build-win), or is CLONE, a clean clone built before (the one `make test`
# just ran in, say). Each run's CTest output goes to build/soak/run-N.log, the
# tally to build/soak/summary.txt. Exit code 0 when no run failed.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
jobs=""  # ctest-win.sh's own choice
given=""
busy=0
while getopts "n:j:d:b" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) given=$(cd "$OPTARG" && pwd) || exit 2 ;;
    b) busy=1 ;;
    *) echo "usage: soak-win.sh [-n RUNS] [-j JOBS] [-b] [-d CLONE] [REV]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
rev=${1:-HEAD}

soak="$top/build/soak"
summary="$soak/summary.txt"
mkdir -p "$soak"
if [ -n "$given" ]; then
  clone=$given
  [ -z "$(git -C "$clone" status --porcelain --untracked-files=no)" ] \
    || { echo "soak-win: $clone has changes: not a clean clone" >&2; exit 1; }
  echo "soak-win: $(git -C "$clone" log -1 --format='%h %s') in $clone, $runs runs, ctest -j ${jobs:-as ctest-win.sh chooses}" |
    tee "$summary"
else
  clone="$soak/clone"
  rm -rf "$clone"
  git clone -q "$top" "$clone" && git -C "$clone" checkout -q "$(git -C "$top" rev-parse "$rev")" \
    || { echo "soak-win: cannot clone $rev" >&2; exit 1; }
  echo "soak-win: $(git -C "$clone" log -1 --format='%h %s'), $runs runs, ctest -j ${jobs:-as ctest-win.sh chooses}" | tee "$summary"
fi
(cd "$clone" && make build-win) || { echo "soak-win: the build failed" >&2; exit 1; }

busy_pid=""
if [ "$busy" -eq 1 ]; then
  bash -c 'while :; do :; done' &
  busy_pid=$!
  trap 'kill "$busy_pid" 2>/dev/null' EXIT
  echo "soak-win: one core kept busy (process $busy_pid)" | tee -a "$summary"
fi

failed_runs=0
for i in $(seq 1 "$runs"); do
  rm -rf "$clone/build/win/wineprefix" "$clone/build/win/wineprefix.lock"
  log="$soak/run-$i.log"
  start=$(date +%s)
  (cd "$clone" && WINEPREFIX="$clone/build/win/wineprefix" \
    cmake/with-display.sh cmake/ctest-win.sh ${jobs:+-j "$jobs"}) >"$log" 2>&1
  status=$?
  took=$(($(date +%s) - start))
  total=$(grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  failures=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' |
    sed -E 's/^\s+[0-9]+ - //' | tr '\n' ';')
  [ "$status" -eq 0 ] || failed_runs=$((failed_runs + 1))
  printf 'run %d: exit %d in %ds; %s; failed: %s\n' "$i" "$status" "$took" \
    "${total:-no tally}" "${failures:-none}" | tee -a "$summary"
done
echo "soak-win: $failed_runs of $runs runs failed" | tee -a "$summary"
[ "$failed_runs" -eq 0 ]
