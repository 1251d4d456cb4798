#!/bin/sh
# Runs a compiler with SOURCE_DATE_EPOCH, when it is not set, at the time of
# the commit checked out: GCC then takes it for __DATE__ and __TIME__, and the
# same commit builds the same program. Outside a git checkout the compiler
# takes the time of the build, as without this.
#   with-commit-time.sh COMPILER ARGS...
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if t=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null) && [ -n "$t" ]; then
    SOURCE_DATE_EPOCH=$t
    export SOURCE_DATE_EPOCH
  fi
fi
exec "$@"
