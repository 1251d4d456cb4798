#!/usr/bin/env bash
# Builds the installation medium from a Windows build (BUILD, by default
# build/win):   setup/make-medium.sh [--test-setups] [BUILD]
#   BUILD/vt-setup.iso       the medium, an ISO 9660 image with Joliet names:
#                            VT_Installer.exe, autorun.inf,
#                            Files/InstVtManger.exe, Files/InstZephraEnc.exe
#   BUILD/medium/            the image's files, read back from it as Windows
#                            reads a disc (Joliet names, read-only)
#   BUILD/medium-debug/      the programs' debug information, split off (for
#                            crash analysis; not on the medium)
#   BUILD/medium-test/       with --test-setups: setups for the upgrade tests,
#                            VT Manager's as an older version (1.0.0.2) with
#                            files the real one no longer ships
# The setups are NSIS 3 (makensis); their versions come from the programs'
# version resources.
#
# The same commit gives the same setups and the same image, byte for byte:
# every time stored (the files' times in the setups and on the image, the
# image's dates) is SOURCE_DATE_EPOCH, by default the commit's time, and
# nothing of the machine (owners, modes) is on the image. The script builds
# the setups and the image a second time and compares.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
test_setups=
if [ "${1:-}" = --test-setups ]; then test_setups=1; shift; fi
build=$(cd "${1:-$top/build/win}" && pwd)
bin="$build/bin"
stage="$build/medium-stage"
out="$build/medium"
disc="$stage/disc"
debug="$build/medium-debug"
iso="$build/vt-setup.iso"
objcopy=x86_64-w64-mingw32-objcopy
for tool in makensis xorriso $objcopy convert; do
  command -v "$tool" >/dev/null || { echo "make-medium: $tool is missing (deps/setup.sh --packages installs it)" >&2; exit 1; }
done
for f in Manager.exe ZephraEncoder.exe VT_Installer.exe bin/mplayer.exe bin/mencoder.exe; do
  [ -f "$bin/$f" ] || { echo "make-medium: $bin/$f is missing: build first (make build)" >&2; exit 1; }
done
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || stat -c %Y "${BASH_SOURCE[0]}")
fi
export SOURCE_DATE_EPOCH
[ ! -d "$out" ] || chmod -R u+w "$out"  # read back from the last image
rm -rf "$stage" "$out" "$debug" "$iso"
mkdir -p "$stage/manager" "$stage/zephra/bin" "$disc/Files" "$debug"

# put SRC DEST: a program without its debug information, which goes to
# build/medium-debug/NAME.debug and is linked from the program.
put() {
  local src=$1 dest=$2 name
  name=$(basename "$src")
  case "$name" in
    *.exe | *.EXE | *.dll | *.DLL)
      $objcopy --only-keep-debug "$src" "$debug/$name.debug"
      $objcopy --strip-debug --add-gnu-debuglink="$debug/$name.debug" "$src" "$dest" ;;
    *) cp "$src" "$dest" ;;
  esac
}

put "$bin/Manager.exe" "$stage/manager/Manager.exe"
for f in ZephraEncoder.exe LANG_ENU.DLL LANG_KOR.DLL copying_ENU.txt copying_KOR.txt; do
  put "$bin/$f" "$stage/zephra/$f"
done
for f in "$bin"/bin/*.exe; do put "$f" "$stage/zephra/bin/$(basename "$f")"; done
# FFmpeg's and LAME's DLLs as their recipe built them (already without debug information).
cp "$bin"/bin/*.dll "$stage/zephra/bin/"
cp -r "$bin/bin/licenses" "$stage/zephra/bin/licenses"

# lists STAGEDIR NAME: the NSIS lines that install and remove exactly the
# staged files (NAME-files.nsh, NAME-unfiles.nsh), and their list, one path
# below the install folder a line (NAME.lst: the setup's record of what it
# installed).
lists() {
  local dir=$1 name=$2 f d
  {
    while IFS= read -r d; do
      echo "SetOutPath \"\$INSTDIR${d:+\\${d//\//\\}}\""
      while IFS= read -r f; do
        echo "File \"$dir/${d:+$d/}$f\""
      done < <(cd "$dir/${d:-.}" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
    done < <(cd "$dir" && find . -type d -printf '%P\n' | LC_ALL=C sort)
    echo "SetOutPath \"\$INSTDIR\""
  } >"$stage/$name-files.nsh"
  # A file in use goes at the next restart; folders only when empty now.
  {
    while IFS= read -r f; do echo "Delete /REBOOTOK \"\$INSTDIR\\${f//\//\\}\""; done < <(cd "$dir" && find . -type f -printf '%P\n' | LC_ALL=C sort)
    while IFS= read -r d; do echo "RMDir \"\$INSTDIR\\${d//\//\\}\""; done < <(cd "$dir" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
  } >"$stage/$name-unfiles.nsh"
  (cd "$dir" && find . -type f -printf '%P\n' | LC_ALL=C sort | sed 's|/|\\|g; s/$/\r/') >"$stage/$name.lst"
}
lists "$stage/manager" manager
lists "$stage/zephra" zephra

"$top/setup/make-wizard-pictures.sh" "$stage/pictures"
nsis() { # nsis SCRIPT STAGE NAME ICON OUTDIR [makensis options]
  local script=$1 src=$2 name=$3 icon=$4 outdir=$5
  shift 5
  makensis -V2 -INPUTCHARSET UTF8 -DSRC="$src" -DOUT="$outdir" -DICON="$icon" -DPICTURES="$stage/pictures" \
    -DFILES="$stage/$name-files.nsh" -DUNFILES="$stage/$name-unfiles.nsh" -DLIST="$stage/$name.lst" "$@" \
    "$top/setup/$script"
}
setups() { # setups OUTDIR
  nsis InstVtManger.nsi "$stage/manager" manager "$build/manager/res/pictures/Manager.ico" "$1"
  nsis InstZephraEnc.nsi "$stage/zephra" zephra "$build/encoder/res/ZephraEncoder.ico" "$1"
}
setups "$disc/Files"
put "$bin/VT_Installer.exe" "$disc/VT_Installer.exe"
cp "$top/setup/autorun.inf" "$disc/"

# xorriso with its messages of warnings and worse, without its banner.
xorriso_() {
  local log status=0
  log=$(xorriso -report_about WARNING "$@" 2>&1 >/dev/null) || status=$?
  grep -v -e '^xorriso [0-9.]* : RockRidge filesystem manipulator' -e '^$' <<<"$log" >&2 || true
  [ $status = 0 ] || echo "make-medium: xorriso failed (exit code $status)" >&2
  return $status
}
# Every file and folder on it with SOURCE_DATE_EPOCH as its time, and Rock
# Ridge with owners and modes made uniform (-r): nothing of the machine or
# the time that built it is on the image.
image() {
  TZ=UTC xorriso_ -as mkisofs -quiet -J -joliet-long -r -V VT_SETUP \
    --set_all_file_dates "$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" +%Y%m%d%H%M%S00)" -o "$1" "$disc"
}
image "$iso"

# Reproducible: the setups and the image made a second time, from the same
# files staged at another time, are the same.
find "$stage" -exec touch -h {} +
again="$stage/again"
mkdir -p "$again/Files"
setups "$again/Files"
for f in InstVtManger.exe InstZephraEnc.exe; do
  cmp -s "$disc/Files/$f" "$again/Files/$f" || {
    echo "make-medium: two builds of $f from the same files differ: it is not reproducible" >&2
    exit 1
  }
done
image "$again/vt-setup.iso"
cmp -s "$iso" "$again/vt-setup.iso" || {
  echo "make-medium: two images of the same files differ: the image is not reproducible" >&2
  exit 1
}
rm -rf "$again"

# The tests and the demo run what is on the image: its Joliet tree, without
# the Rock Ridge names and modes a Unix system would see.
xorriso_ -osirrox on -read_fs norock -indev "$iso" -extract / "$out"
diff -r "$disc" "$out" >/dev/null || { echo "make-medium: $iso does not hold what was put on it" >&2; exit 1; }
find "$out" -type f -exec touch {} +  # newer than what they were made from (the image keeps their times)

if [ -n "$test_setups" ]; then
  # VT Manager 1.0.0.2, as if released before: with a read-me and an extras
  # folder that the real setup no longer ships.
  old="$stage/manager-old"
  rm -rf "$build/medium-test"
  mkdir -p "$old/extras" "$build/medium-test"
  cp "$stage/manager/Manager.exe" "$old/"
  echo "VT Manager 1.0.0.2" >"$old/Readme.txt"
  echo "sample" >"$old/extras/sample.txt"
  lists "$old" manager-old
  nsis InstVtManger.nsi "$old" manager-old "$build/manager/res/pictures/Manager.ico" "$build/medium-test" \
    -DVERSION_OF_TEST=1.0.0.2
fi

mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
for f in "$out"/Files/*.exe; do echo "setup:  Files/$(basename "$f") ($(mb "$f"))"; done
echo "image:  $iso ($(mb "$iso"))"
echo "medium: $out (read back from the image)"
