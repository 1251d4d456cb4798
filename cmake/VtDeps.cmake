# Imported targets for the dependencies: vt::freeimage, vt::mad and (Windows)
# vt::ffmpeg, with VT_MEDIA_DLLS the DLLs that go beside our mplayer.exe and
# mencoder.exe and VT_MEDIA_LICENSES the folder of their licence notices.
# Windows: the static libraries cross-built by deps/setup.sh. Native: FreeImage
# built by deps/setup.sh from the same patched source against Debian's image
# libraries, and Debian's libmad.
if(WIN32)
  set(_win ${VT_DEPS_DIR}/win)
  add_library(vt::freeimage STATIC IMPORTED GLOBAL)
  set_target_properties(vt::freeimage PROPERTIES
    IMPORTED_LOCATION ${_win}/lib/libfreeimage.a
    INTERFACE_INCLUDE_DIRECTORIES ${_win}/include
    INTERFACE_COMPILE_DEFINITIONS "FREEIMAGE_LIB;OPJ_STATIC"
    # FreeImage before libtiff, libtiff before the codecs it uses.
    INTERFACE_LINK_LIBRARIES
      "${_win}/lib/libtiff.a;${_win}/lib/libjpeg.a;${_win}/lib/libpng16.a;${_win}/lib/libopenjp2.a;/usr/x86_64-w64-mingw32/lib/libz.a")
  add_library(vt::mad STATIC IMPORTED GLOBAL)
  set_target_properties(vt::mad PROPERTIES
    IMPORTED_LOCATION ${_win}/lib/libmad.a
    INTERFACE_INCLUDE_DIRECTORIES ${_win}/include)
  # FFmpeg and LAME: DLLs (LGPL), linked through their import libraries.
  set(_ffmpeg_libs)
  foreach(l avformat avcodec avfilter swscale swresample avutil)
    list(APPEND _ffmpeg_libs ${_win}/lib/lib${l}.dll.a)
  endforeach()
  add_library(vt::ffmpeg INTERFACE IMPORTED GLOBAL)
  set_target_properties(vt::ffmpeg PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_win}/include
    INTERFACE_LINK_LIBRARIES "${_ffmpeg_libs}")
  file(GLOB VT_MEDIA_DLLS ${_win}/bin/*.dll)
  set(VT_MEDIA_LICENSES ${_win}/share/licenses)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VT_IMAGE_LIBS REQUIRED IMPORTED_TARGET libtiff-4 libpng libopenjp2 zlib)
  find_library(VT_JPEG_LIB jpeg REQUIRED)
  # The fuzz build uses FreeImage and upstream libmad instrumented by clang.
  if(VT_FUZZ)
    set(_nat ${VT_DEPS_DIR}/fuzz)
  else()
    set(_nat ${VT_DEPS_DIR}/native)
  endif()
  add_library(vt::freeimage STATIC IMPORTED GLOBAL)
  set_target_properties(vt::freeimage PROPERTIES
    IMPORTED_LOCATION ${_nat}/lib/libfreeimage.a
    INTERFACE_INCLUDE_DIRECTORIES ${_nat}/include
    INTERFACE_COMPILE_DEFINITIONS "FREEIMAGE_LIB"
    INTERFACE_LINK_LIBRARIES "PkgConfig::VT_IMAGE_LIBS;${VT_JPEG_LIB};m")
  if(VT_FUZZ)
    set(VT_MAD_LIB ${VT_DEPS_DIR}/fuzz/lib/libmad.a)
    set(VT_MAD_INCLUDE ${VT_DEPS_DIR}/fuzz/include)
  else()
    find_library(VT_MAD_LIB mad REQUIRED)
    find_path(VT_MAD_INCLUDE mad.h REQUIRED)
  endif()
  add_library(vt::mad UNKNOWN IMPORTED GLOBAL)
  set_target_properties(vt::mad PROPERTIES
    IMPORTED_LOCATION ${VT_MAD_LIB}
    INTERFACE_INCLUDE_DIRECTORIES ${VT_MAD_INCLUDE})
endif()
