# The build recipe of the Windows dependencies (FreeImage with its image
# libraries, libmad, LAME and FFmpeg) and of the native and fuzzing FreeImage,
# from Debian's source packages. Sourced by setup.sh, which sets HERE, TOP, TOOLCHAIN,
# MINGW, MINGW_SYSROOT, JOBS, CACHE_ROOT, PREFIX, WIN, NATIVE, log and die.
# The cache folder's name is a hash of this file and of everything else under
# deps/ but setup.sh: a change here builds anew, a change to how setup.sh
# presents its work does not.
# shellcheck shell=bash

# A private apt configuration whose only entries are the deb-src twins of the
# machine's own deb entries, so the system's apt setup is left as it is.
APT_DIR="$CACHE_ROOT/apt"
APT_OPTS=()
setup_source_apt() {
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/sources.list.d"
  local f n=0
  rm -f "$APT_DIR/sources.list.d/"*
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$APT_DIR/sources.list.d/$(basename "$f")"
    n=$((n + 1))
  done
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  for f in "${lists[@]}"; do
    [ -f "$f" ] || continue
    grep -E '^deb ' "$f" | sed -E 's/^deb /deb-src /' >"$APT_DIR/sources.list.d/$(basename "$f" .list)-src.list" || true
    n=$((n + 1))
  done
  [ "$n" -gt 0 ] || die "no apt sources found to derive source entries from"
  APT_OPTS=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
            -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
            -o "APT::Sandbox::User=root")
  log "updating the source package lists"
  apt-get "${APT_OPTS[@]}" update -qq >&2
}

# fetch_source PACKAGE DEST: downloads the newest version whose files are all
# on the mirror and unpacks it with Debian's patches applied into DEST.
fetch_source() {
  local pkg=$1 dest=$2 ver dir
  for ver in $(apt-cache "${APT_OPTS[@]}" showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -u -r -V); do
    dir="$PREFIX/src/$pkg-$ver"
    mkdir -p "$dir"
    if (cd "$dir" && apt-get "${APT_OPTS[@]}" source --download-only -qq "$pkg=$ver" >/dev/null 2>&1); then
      log "unpacking $pkg $ver"
      rm -rf "$dest"
      (cd "$dir" && dpkg-source --no-check -x ./*.dsc "$dest" >/dev/null)
      echo "$ver" >"$dest.version"
      return 0
    fi
    log "$pkg $ver is incomplete on the mirror, trying an older version"
  done
  die "no complete source package for $pkg"
}

# libmad's Debian diff is missing on the mirror for every version: its
# upstream tarball is what we build.
fetch_upstream_tarball() {
  local pkg=$1 dest=$2 ver dir tarball
  for ver in $(apt-cache "${APT_OPTS[@]}" showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -u -r -V); do
    dir="$PREFIX/src/$pkg-$ver"
    mkdir -p "$dir"
    (cd "$dir" && apt-get "${APT_OPTS[@]}" source --download-only -qq "$pkg=$ver" >/dev/null 2>&1) || true
    tarball=$(find "$dir" -name "${pkg}_*.orig.tar.*" ! -name '*.asc' | head -n 1)
    if [ -n "$tarball" ]; then
      log "unpacking upstream $(basename "$tarball")"
      rm -rf "$dest" && mkdir -p "$dest"
      tar -xf "$tarball" -C "$dest" --strip-components=1
      return 0
    fi
  done
  die "no upstream tarball for $pkg"
}

cmake_win() { # cmake_win SRC BUILD [options...]
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WIN" -DCMAKE_PREFIX_PATH="$WIN" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; die "configure failed: $src"; }
  cmake --build "$build" -j "$JOBS" >>"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; die "build failed: $src"; }
  cmake --install "$build" >>"$build.log" 2>&1 || die "install failed: $src"
}

ZLIB_OPTS=(-DZLIB_LIBRARY="$MINGW_SYSROOT/lib/libz.a" -DZLIB_INCLUDE_DIR="$MINGW_SYSROOT/include")

build_win_image_libraries() {
  local b="$PREFIX/build"
  log "building libjpeg-turbo for Windows"
  cmake_win "$b/libjpeg-turbo" "$b/libjpeg-turbo-win" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
  log "building libpng for Windows"
  cmake_win "$b/libpng1.6" "$b/libpng-win" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF "${ZLIB_OPTS[@]}"
  log "building libtiff (jpeg and zlib only) for Windows"
  cmake_win "$b/tiff" "$b/tiff-win" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Djpeg=ON -Dold-jpeg=OFF -Djpeg12=OFF -Dzlib=ON -Dpixarlog=OFF -Djbig=OFF -Dlerc=OFF \
    -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF \
    -DJPEG_INCLUDE_DIR="$WIN/include" -DJPEG_LIBRARY="$WIN/lib/libjpeg.a" "${ZLIB_OPTS[@]}"
  log "building openjpeg for Windows"
  cmake_win "$b/openjpeg2" "$b/openjpeg2-win" -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF
  log "taking the Imath headers"
  cmake -S "$b/imath" -B "$b/imath-win" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DBUILD_TESTING=OFF \
    >"$b/imath-win.log" 2>&1 || die "configure failed: imath"
  mkdir -p "$WIN/include/Imath"
  cp "$b"/imath/src/Imath/*.h "$b"/imath-win/config/ImathConfig.h "$WIN/include/Imath/"
}

# build_freeimage OUT CC CXX AR CFLAGS...: compiles FreeImage's core, metadata
# and toolkit (without the EXR, RAW, WebP and JPEG XR plugins) into OUT/lib.
build_freeimage() {
  local out=$1 cc=$2 cxx=$3 ar=$4
  shift 4
  local src="$PREFIX/build/freeimage" obj="$PREFIX/build/freeimage-$(basename "$out")"
  mkdir -p "$obj" "$out/lib" "$out/include"
  local files=()
  mapfile -t files < <(cd "$src" && find Source/FreeImage Source/Metadata Source/FreeImageToolkit \
    -maxdepth 1 \( -name '*.cpp' -o -name '*.c' \) \
    ! -name PluginEXR.cpp ! -name PluginRAW.cpp ! -name PluginWebP.cpp ! -name PluginJXR.cpp | LC_ALL=C sort)
  cp "$HERE/freeimage/stub-plugins.cpp" "$src/Source/FreeImage/VtStubPlugins.cpp"
  files+=(Source/FreeImage/VtStubPlugins.cpp)
  local flags=(-O2 -w -DFREEIMAGE_LIB -DNO_LCMS -DIMATH_HALF_NO_LOOKUP_TABLE -D__ANSI__
               -DDISABLE_PERF_MEASUREMENT -I"$src/Source" -I"$src/Source/Metadata"
               -I"$src/Source/FreeImageToolkit" "$@")
  export VT_CC="$cc" VT_CXX="$cxx" VT_SRC="$src" VT_OBJ="$obj"
  export VT_FLAGS="${flags[*]}"
  printf '%s\n' "${files[@]}" | xargs -P "$JOBS" -I{} bash -c '
    f={}; o="$VT_OBJ/$(echo "$f" | tr / _).o"
    case "$f" in *.c) c="$VT_CC";; *) c="$VT_CXX";; esac
    $c $VT_FLAGS -c "$VT_SRC/$f" -o "$o" 2>"$o.log" || { cat "$o.log" >&2; exit 255; }' \
    || die "FreeImage did not compile"
  rm -f "$out/lib/libfreeimage.a"
  "$ar" rcs "$out/lib/libfreeimage.a" "$obj"/*.o
  cp "$src/Source/FreeImage.h" "$out/include/"
}

build_libmad_win() {
  local b="$PREFIX/build/libmad"
  log "building libmad for Windows"
  cp /usr/share/misc/config.sub /usr/share/misc/config.guess "$b/"
  (cd "$b" && ./configure --host=$MINGW --enable-fpm=64bit --disable-shared --enable-static \
      --prefix="$WIN" CC=$MINGW-gcc-posix CFLAGS=-O3 >"$b.log" 2>&1 \
    && make -j "$JOBS" >>"$b.log" 2>&1 && make install >>"$b.log" 2>&1) \
    || { tail -n 30 "$b.log" >&2; die "libmad did not build"; }
}

# LAME and FFmpeg for our bin\mplayer.exe and bin\mencoder.exe: shared
# libraries (the LGPL's usual way on Windows: their own DLLs beside the
# programs), LGPL parts only, reduced to what the two programs read, decode,
# filter and write. The DLLs import nothing but system DLLs and each other.
MEDIA_LDFLAGS="-static-libgcc -Wl,--no-insert-timestamp"
build_lame_win() {
  local b="$PREFIX/build/lame"
  log "building LAME for Windows"
  cp /usr/share/misc/config.sub /usr/share/misc/config.guess "$b/"
  # lame_init_old is compiled as static in this release; its export entry would fail the link.
  sed -i '/^lame_init_old$/d' "$b/include/libmp3lame.sym"
  (cd "$b" && ./configure --host=$MINGW --prefix="$WIN" --enable-shared --disable-static \
      --disable-frontend --disable-gtktest --disable-analyzer-hooks \
      CC=$MINGW-gcc-posix CFLAGS="-O2" LDFLAGS="$MEDIA_LDFLAGS" >"$b.log" 2>&1 \
    && make -j "$JOBS" >>"$b.log" 2>&1 && make install >>"$b.log" 2>&1) \
    || { tail -n 30 "$b.log" >&2; die "LAME did not build"; }
  mkdir -p "$WIN/share/licenses/lame"
  cp "$b/COPYING" "$b/LICENSE" "$WIN/share/licenses/lame/" 2>/dev/null || cp "$b/COPYING" "$WIN/share/licenses/lame/"
}

FFMPEG_DEMUXERS=avi,asf,mpegps,mpegts,mpegvideo,matroska,mov,flv,h264,hevc,m4v,wav,mp3,aac,ac3
FFMPEG_DECODERS=h264,hevc,mpeg1video,mpeg2video,mpeg4,h263,msmpeg4v1,msmpeg4v2,msmpeg4v3,wmv1,wmv2,wmv3
FFMPEG_DECODERS+=,vc1,vp8,vp9,mjpeg,flv,aac,aac_latm,mp1,mp2,mp3,mp1float,mp2float,mp3float,ac3,eac3
FFMPEG_DECODERS+=,wmav1,wmav2,wmapro,vorbis,opus,flac,pcm_s16le,pcm_s16be,pcm_u8,pcm_s24le,pcm_s32le
FFMPEG_DECODERS+=,pcm_f32le,pcm_dvd,pcm_bluray,pcm_alaw,pcm_mulaw,adpcm_ms,adpcm_ima_wav
FFMPEG_PARSERS=h264,hevc,mpegvideo,mpeg4video,vc1,vp8,vp9,mjpeg,aac,aac_latm,ac3,mpegaudio,flac,opus,vorbis
FFMPEG_FILTERS=buffer,buffersink,abuffer,abuffersink,fps,scale,format,aformat,aresample,dynaudnorm,null,anull
build_ffmpeg_win() {
  local b="$PREFIX/build/ffmpeg" o="$PREFIX/build/ffmpeg-win"
  log "building FFmpeg (LGPL, reduced) for Windows"
  mkdir -p "$o"
  (cd "$o" && "$b/configure" --prefix="$WIN" --target-os=mingw32 --arch=x86_64 \
      --cross-prefix=$MINGW- --cc=$MINGW-gcc-posix --enable-shared --disable-static \
      --disable-programs --disable-doc --disable-debug --disable-autodetect --disable-network \
      --disable-everything --disable-avdevice --enable-w32threads --disable-pthreads \
      --enable-protocol=file --enable-demuxer=$FFMPEG_DEMUXERS --enable-decoder=$FFMPEG_DECODERS \
      --enable-parser=$FFMPEG_PARSERS --enable-filter=$FFMPEG_FILTERS \
      --enable-encoder=mpeg4,libmp3lame --enable-muxer=avi --enable-libmp3lame \
      --extra-cflags="-I$WIN/include" --extra-ldflags="-L$WIN/lib $MEDIA_LDFLAGS" \
      --extra-libs="-Wl,-Bstatic -lwinpthread -Wl,-Bdynamic" >"$o.log" 2>&1 \
    && make -j "$JOBS" >>"$o.log" 2>&1 && make install >>"$o.log" 2>&1) \
    || { tail -n 30 "$o.log" >&2; die "FFmpeg did not build"; }
  grep -q 'CONFIG_GPL 0' "$o/config.h" || die "FFmpeg was configured with GPL parts"
  # The DLLs may import only system DLLs and each other.
  local dll
  for dll in "$WIN"/bin/*.dll; do
    if $MINGW-objdump -p "$dll" | awk '/DLL Name:/ {print $3}' | grep -viE '^(kernel32|msvcrt|bcrypt|user32|advapi32|ole32|avcodec-[0-9]+|avformat-[0-9]+|avfilter-[0-9]+|avutil-[0-9]+|swscale-[0-9]+|swresample-[0-9]+|libmp3lame-[0-9]+)\.dll$'; then
      die "$(basename "$dll") imports a DLL that is not the system's"
    fi
  done
  mkdir -p "$WIN/share/licenses/ffmpeg"
  cp "$b/COPYING.LGPLv2.1" "$b/LICENSE.md" "$WIN/share/licenses/ffmpeg/"
  # Which sources these are: the versions of Debian's source packages.
  {
    echo "FFmpeg's libraries (LGPL 2.1 or later) and LAME (LGPL 2) in this folder are built, unchanged"
    echo "but for the configuration, from Debian's source packages:"
    echo "  ffmpeg $(cat "$PREFIX/build/ffmpeg.version")"
    echo "  lame $(cat "$PREFIX/build/lame.version")"
    echo "Their complete sources are those packages (apt-get source ffmpeg lame of these versions)."
  } >"$WIN/share/licenses/SOURCES.txt"
}

# For the fuzzers (native, clang): FreeImage, and upstream libmad as the
# Windows programs use it (without Debian's patches), both instrumented for
# coverage and AddressSanitizer.
FUZZ="$PREFIX/fuzz"
FUZZ_FLAGS=(-g -O1 -fsanitize=fuzzer-no-link,address)
build_fuzz_variants() {
  log "building FreeImage with clang for fuzzing"
  # shellcheck disable=SC2046
  build_freeimage "$FUZZ" clang clang++ ar "${FUZZ_FLAGS[@]}" \
    $(pkg-config --cflags libopenjp2 libpng libtiff-4 Imath)
  log "building upstream libmad with clang for fuzzing"
  local b="$PREFIX/build/libmad-fuzz"
  rm -rf "$b" && cp -r "$PREFIX/build/libmad" "$b"
  (cd "$b" && make distclean >/dev/null 2>&1; ./configure --enable-fpm=64bit --disable-shared \
      --enable-static --prefix="$FUZZ" CC=clang CFLAGS="-O3 ${FUZZ_FLAGS[*]}" >"$b.log" 2>&1 \
    && make -j "$JOBS" >>"$b.log" 2>&1 && make install >>"$b.log" 2>&1) \
    || { tail -n 30 "$b.log" >&2; die "libmad (fuzzing) did not build"; }
}

# Older recipes' folders are of no further use.
prune_old_recipes() {
  local d
  for d in "$CACHE_ROOT"/*; do
    case "$(basename "$d")" in
      "$(basename "$PREFIX")" | apt) ;;
      *) [ -d "$d" ] && [ -f "$d/.complete" -o -d "$d/build" ] && rm -rf "$d" ;;
    esac
  done
}

build_all() {
  rm -rf "$PREFIX" && mkdir -p "$PREFIX/build"
  setup_source_apt
  local b="$PREFIX/build"
  fetch_source freeimage "$b/freeimage"
  fetch_source libjpeg-turbo "$b/libjpeg-turbo"
  fetch_source libpng1.6 "$b/libpng1.6"
  fetch_source tiff "$b/tiff"
  fetch_source openjpeg2 "$b/openjpeg2"
  fetch_source imath "$b/imath"
  fetch_upstream_tarball libmad "$b/libmad"
  fetch_source lame "$b/lame"
  fetch_source ffmpeg "$b/ffmpeg"
  local p
  for p in "$HERE"/patches/freeimage-*.patch; do
    log "applying $(basename "$p")"
    patch -d "$b/freeimage" -p1 --quiet <"$p" || die "patch failed: $p"
  done
  for p in "$HERE"/patches/libmad-*.patch; do
    [ -f "$p" ] || continue
    log "applying $(basename "$p")"
    patch -d "$b/libmad" -p1 --quiet <"$p" || die "patch failed: $p"
  done

  build_win_image_libraries
  log "building FreeImage for Windows"
  build_freeimage "$WIN" $MINGW-gcc-posix $MINGW-g++-posix $MINGW-ar -DOPJ_STATIC -I"$WIN/include" \
    -I"$WIN/include/openjpeg-2.5"
  build_libmad_win
  build_lame_win
  build_ffmpeg_win

  log "building FreeImage natively against Debian's image libraries"
  # Not OPJ_STATIC here: on ELF it would hide openjpeg's symbols from the shared library.
  # shellcheck disable=SC2046
  build_freeimage "$NATIVE" gcc g++ ar -fPIC $(pkg-config --cflags libopenjp2 libpng libtiff-4 Imath)
  build_fuzz_variants

  rm -rf "$PREFIX/build" "$PREFIX/src"
  touch "$PREFIX/.complete"
  prune_old_recipes
  log "done: $PREFIX"
}
