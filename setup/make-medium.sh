#!/usr/bin/env bash
# Builds the installation medium from a Windows build (BUILD, by default
# build/win):   setup/make-medium.sh [BUILD]
#   BUILD/vt-setup.iso       the medium, an ISO 9660 image with Joliet names:
#                            VT_Installer.exe, autorun.inf,
#                            Files/InstVtManger.exe, Files/InstZephraEnc.exe
#   BUILD/medium/            the image's files, read back from it as Windows
#                            reads a disc (Joliet names, read-only)
#   BUILD/medium-debug/      the programs' debug information, split off (for
#                            crash analysis; not on the medium)
# The setups are NSIS 3 (makensis); their versions come from the programs'
# version resources.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/win}" && pwd)
bin="$build/bin"
stage="$build/medium-stage"
out="$build/medium"
disc="$stage/disc"
debug="$build/medium-debug"
iso="$build/vt-setup.iso"
objcopy=x86_64-w64-mingw32-objcopy
for f in Manager.exe ZephraEncoder.exe VT_Installer.exe bin/mplayer.exe bin/mencoder.exe; do
  [ -f "$bin/$f" ] || { echo "make-medium: $bin/$f is missing: build first (make build)" >&2; exit 1; }
done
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
# staged files (NAME-files.nsh, NAME-unfiles.nsh).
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
  {
    while IFS= read -r f; do echo "Delete \"\$INSTDIR\\${f//\//\\}\""; done < <(cd "$dir" && find . -type f -printf '%P\n' | LC_ALL=C sort)
    while IFS= read -r d; do echo "RMDir \"\$INSTDIR\\${d//\//\\}\""; done < <(cd "$dir" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
  } >"$stage/$name-unfiles.nsh"
}
lists "$stage/manager" manager
lists "$stage/zephra" zephra

"$top/setup/make-wizard-pictures.sh" "$stage/pictures"
nsis() { # nsis SCRIPT STAGE NAME ICON
  makensis -V2 -INPUTCHARSET UTF8 -DSRC="$2" -DOUT="$disc/Files" -DICON="$4" -DPICTURES="$stage/pictures" \
    -DFILES="$stage/$3-files.nsh" -DUNFILES="$stage/$3-unfiles.nsh" "$top/setup/$1"
}
nsis InstVtManger.nsi "$stage/manager" manager "$build/manager/res/pictures/Manager.ico"
nsis InstZephraEnc.nsi "$stage/zephra" zephra "$build/encoder/res/ZephraEncoder.ico"
put "$bin/VT_Installer.exe" "$disc/VT_Installer.exe"
cp "$top/setup/autorun.inf" "$disc/"

xorriso -as mkisofs -quiet -J -joliet-long -R -V VT_SETUP -o "$iso" "$disc" 2>/dev/null
# The tests and the demo run what is on the image: its Joliet tree, without
# the Rock Ridge names and modes a Unix system would see.
xorriso -osirrox on -read_fs norock -indev "$iso" -extract / "$out" 2>/dev/null
diff -r "$disc" "$out" >/dev/null || { echo "make-medium: $iso does not hold what was put on it" >&2; exit 1; }
find "$out" -type f -exec touch {} +  # newer than what they were made from (the image keeps their times)
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
for f in "$out"/Files/*.exe; do echo "setup:  Files/$(basename "$f") ($(mb "$f"))"; done
echo "image:  $iso ($(mb "$iso"))"
echo "medium: $out (read back from the image)"
