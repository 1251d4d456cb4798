#!/usr/bin/env bash
# Saves a screenshot of the current X display (the private Xvfb under tests
# and the demo) as build/screenshots/NAME.png.   screenshot.sh NAME [DIR]
set -euo pipefail
name=$1
dir=${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/screenshots}
mkdir -p "$dir"
import -window root "$dir/$name.png"
echo "$dir/$name.png"
