#!/usr/bin/env bash
# Installs the Debian packages the project needs, then builds the Windows
# dependencies (FreeImage with its image libraries, libmad, LAME, FFmpeg) and a native
# FreeImage from Debian's source packages into a cache outside the build tree
# (the recipe: deps/recipe.sh).
#
#   deps/setup.sh               install and build what is missing (quiet when all is there)
#   deps/setup.sh --packages    install the Debian packages only
#   deps/setup.sh --libraries   build the libraries only (the packages must be there)
#   deps/setup.sh --check WHAT  exit 0 when WHAT (packages, libraries) is all there
#   deps/setup.sh --prefix      print the cache folder of the current recipe and exit
#
# The cache folder is keyed by a hash of the recipe (everything under deps/
# but this file, and the mingw toolchain file), so a second run costs seconds.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TOP=$(dirname "$HERE")
TOOLCHAIN="$TOP/cmake/mingw-w64-x86_64.cmake"
MINGW=x86_64-w64-mingw32
MINGW_SYSROOT=/usr/$MINGW
JOBS=$(nproc 2>/dev/null || echo 2)

log() { printf '[deps] %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

PACKAGES=(
  # Windows toolchain and the test platform
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-tools mingw-w64-x86-64-dev libz-mingw-w64-dev nasm
  wine wine64 xvfb xauth x11-utils
  # native build, tests, benchmarks, fuzzing
  cmake make g++ clang libclang-rt-14-dev pkg-config googletest libgtest-dev libbenchmark-dev
  # the C++ sources' format (tools/format.sh): this version, the one whose
  # layout the tree is kept in
  clang-format-14
  # native libraries: libmad, and what FreeImage's plugins need
  libmad0-dev libjpeg-dev libpng-dev libtiff-dev libopenjp2-7-dev libimath-dev zlib1g-dev
  # building the Windows libraries from Debian's source packages
  dpkg-dev autoconf automake libtool xz-utils
  # peers the tests compare against
  imagemagick fonts-dejavu-core ffmpeg mplayer mencoder file python3 time
  # the harness's sound card (a private sound server with a null sink), what
  # records it, and sox for the demo's spectrograms
  pulseaudio pulseaudio-utils sox
  # the installation medium: NSIS setups and the ISO image
  nsis xorriso
  # OpenGL on Xvfb (Wine's Direct3D and our preview draw through it)
  libgl1-mesa-dri libglx-mesa0
  # Korean and Arial-compatible fonts for the programs under Wine
  fonts-nanum fonts-liberation
)

recipe_hash() {
  { (cd "$HERE" && find . -type f ! -name '*.md' ! -path ./setup.sh -print0 | LC_ALL=C sort -z |
       xargs -0 sha256sum)
    sha256sum <"$TOOLCHAIN"; } | sha256sum | cut -c1-16
}

CACHE_ROOT=${VT_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vt-deps}
PREFIX="$CACHE_ROOT/$(recipe_hash)"
WIN="$PREFIX/win"
NATIVE="$PREFIX/native"

# shellcheck source=deps/recipe.sh
. "$HERE/recipe.sh"

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

build_libraries() {
  [ -f "$PREFIX/.complete" ] && return 0
  # One build at a time per recipe, whoever starts it.
  mkdir -p "$CACHE_ROOT"
  exec 9>"$CACHE_ROOT/.lock"
  flock 9
  [ -f "$PREFIX/.complete" ] || build_all
}

case "${1:-}" in
  --prefix) echo "$PREFIX" ;;
  --packages) install_packages ;;
  --libraries) build_libraries ;;
  --check)
    case "${2:-}" in
      packages) [ -z "$(missing_packages)" ] ;;
      libraries) [ -f "$PREFIX/.complete" ] ;;
      *) die "--check takes packages or libraries" ;;
    esac ;;
  "") install_packages; build_libraries ;;
  *) die "unknown option: $1" ;;
esac
