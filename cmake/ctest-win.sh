#!/usr/bin/env bash
# Runs the Windows tests under Wine:   ctest-win.sh [CTEST ARGS...]
# Now and then Wine does not start a test program at all: the test fails at
# once without a line of output. Only such a test runs once more (and the
# retry is printed); every other failure fails the run at once, so that an
# intermittent real fault is seen.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
junit="$top/build/win/Testing/ctest-win.xml"
mkdir -p "$(dirname "$junit")"
rm -f "$junit"

status=0
ctest --preset win --output-junit "$junit" "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
[ -f "$junit" ] || exit "$status"

# The failed tests that Wine did not start: no output, ended within 2 s.
# Prints "RETRY name seconds" for those and "FAIL name" for the others.
verdicts=$(python3 - "$junit" <<'PY'
import sys
import xml.etree.ElementTree as ET
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") != "fail" and case.find("failure") is None:
        continue
    name = case.get("name")
    out = "".join(e.text or "" for e in case.iter("system-out"))
    seconds = float(case.get("time") or 0)
    print(("RETRY %s %.2f" % (name, seconds)) if not out.strip() and seconds < 2.0 else "FAIL " + name)
PY
) || exit "$status"

retry=()
failed=0
while read -r verdict name seconds; do
  case $verdict in
    RETRY)
      echo "ctest-win: $name ended after $seconds s without output (Wine did not start it): running it once more"
      retry+=("$name") ;;
    FAIL) failed=1 ;;
  esac
done <<<"$verdicts"

[ "${#retry[@]}" -eq 0 ] && exit "$status"
regex=$(printf '%s\n' "${retry[@]}" | python3 -c 'import re,sys; print("^(" + "|".join(re.escape(l.strip()) for l in sys.stdin if l.strip()) + ")$")')
ctest --preset win -R "$regex" || failed=1
exit "$failed"
