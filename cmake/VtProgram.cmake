# What Windows reads from a shipped program before it runs it: its manifest
# (common controls 6, the Windows versions it was tested on, the rights it
# asks for, its DPI behaviour: see program.manifest.in) and, for programs
# whose own .rc has none, a version resource.
#
# vt_shipped_program(TARGET NAME DESCRIPTION VERSION [ADMIN] [PRODUCT PRODUCT])
#   NAME         the program's name in the manifest (Veltrane.NAME)
#   DESCRIPTION  the manifest's description and the version resource's
#                FileDescription
#   VERSION      a.b.c.d, the program's version
#   ADMIN        asks to run as an administrator (requireAdministrator);
#                every other program runs with the rights of whoever starts
#                it (asInvoker)
#   PRODUCT      adds a version resource: the company "Veltrane", PRODUCT as
#                the product name, VERSION as file and product version
set(VT_PROGRAM_MANIFEST_IN ${CMAKE_CURRENT_LIST_DIR}/program.manifest.in)

function(vt_shipped_program target name description version)
  cmake_parse_arguments(P "ADMIN" "PRODUCT" "" ${ARGN})
  set(VT_MANIFEST_NAME ${name})
  set(VT_MANIFEST_DESCRIPTION ${description})
  set(VT_MANIFEST_VERSION ${version})
  if(P_ADMIN)
    set(VT_MANIFEST_LEVEL requireAdministrator)
    set(VT_MANIFEST_LEVEL_NOTE "Asks to run as an administrator.")
  else()
    set(VT_MANIFEST_LEVEL asInvoker)
    set(VT_MANIFEST_LEVEL_NOTE "Runs with the rights of whoever starts it; no installer guesses.")
  endif()
  set(VT_MANIFEST_FILE ${target}.manifest)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-shipped)
  configure_file(${VT_PROGRAM_MANIFEST_IN} ${dir}/${target}.manifest @ONLY)

  set(rc "// Made by VtProgram.cmake for ${target}.\n#include <windows.h>\n\n")
  string(APPEND rc "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${dir}/${target}.manifest\"\n")
  if(P_PRODUCT)
    string(REPLACE "." "," commas ${version})
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
      set(output ${target})
    endif()
    string(APPEND rc "
VS_VERSION_INFO VERSIONINFO
 FILEVERSION ${commas}
 PRODUCTVERSION ${commas}
 FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
 FILEFLAGS 0
 FILEOS VOS_NT_WINDOWS32
 FILETYPE VFT_APP
 FILESUBTYPE VFT2_UNKNOWN
BEGIN
    BLOCK \"StringFileInfo\"
    BEGIN
        BLOCK \"040904B0\"
        BEGIN
            VALUE \"CompanyName\", \"Veltrane\"
            VALUE \"FileDescription\", \"${description}\"
            VALUE \"FileVersion\", \"${version}\"
            VALUE \"InternalName\", \"${output}\"
            VALUE \"OriginalFilename\", \"${output}.exe\"
            VALUE \"ProductName\", \"${P_PRODUCT}\"
            VALUE \"ProductVersion\", \"${version}\"
        END
    END
    BLOCK \"VarFileInfo\"
    BEGIN
        VALUE \"Translation\", 0x0409, 1200
    END
END
")
  endif()
  file(CONFIGURE OUTPUT ${dir}/${target}.rc CONTENT "${rc}" @ONLY)
  # The target may come from another folder: the property goes where it is built.
  set_property(SOURCE ${dir}/${target}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
               ${dir}/${target}.manifest)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()

# The version (a.b.c.d) of an .rc's FILEVERSION line.
function(vt_rc_file_version rcfile out)
  file(STRINGS ${rcfile} line REGEX "^[ \t]*FILEVERSION[ \t]")
  string(REGEX MATCH "([0-9]+),[ ]*([0-9]+),[ ]*([0-9]+),[ ]*([0-9]+)" _ "${line}")
  if(CMAKE_MATCH_COUNT LESS 4)
    message(FATAL_ERROR "${rcfile}: no FILEVERSION a,b,c,d")
  endif()
  set(${out} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()
