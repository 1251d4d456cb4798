#!/usr/bin/env bash
# The project's C++ in its own style (the root .clang-format), by the one
# clang-format version deps/setup.sh installs: another version lays some
# lines out differently, so the check and the formatting must use this one.
#
#   tools/format.sh            formats every tracked C++ source in place
#   tools/format.sh --check    changes nothing; fails, naming each line that
#                              is not formatted (a step of `make test`)
#   tools/format.sh [--check] FILE...   the same for these files only
#
# Formatting only the lines a change touches: git clang-format-14 --binary
# clang-format-14 (see the README).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

CLANG_FORMAT=clang-format-14
command -v "$CLANG_FORMAT" >/dev/null ||
  { echo "format.sh: $CLANG_FORMAT is missing: run deps/setup.sh --packages" >&2; exit 2; }

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  # deps/ is the dependencies' recipe: any change there, layout included,
  # makes every machine build the dependencies anew.
  mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' ':!:deps/*')
fi
[ ${#files[@]} -gt 0 ] || exit 0

if [ "$check" -eq 1 ]; then
  if ! "$CLANG_FORMAT" --dry-run --Werror "${files[@]}"; then
    echo "format.sh: the lines above are not in the project's format: tools/format.sh FILE... formats them" >&2
    exit 1
  fi
  echo "format.sh: ${#files[@]} files in the project's format"
else
  "$CLANG_FORMAT" -i "${files[@]}"
fi
