#!/usr/bin/env bash
# Turns a UTF-8 licence text into the form the about box reads: UTF-16
# little-endian with a byte-order mark and CR LF line ends.
#   make-licence.sh SOURCE.txt copying_XXX.txt
set -euo pipefail
{ printf '\xff\xfe'; sed 's/\r*$/\r/' "$1" | iconv -f UTF-8 -t UTF-16LE; } >"$2.tmp"
mv "$2.tmp" "$2"
