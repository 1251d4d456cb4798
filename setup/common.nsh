; What both setups share: 64-bit, the modern wizard in English and Korean
; (the system's language, English otherwise), the entry in the system's list
; of installed programs, and the check for a running copy.
; The including script defines PRODUCT, KEY (the list entry's key), EXE (the
; program), SRC (the build's program folder), ICON, PICTURES (the wizard's
; pictures), OUT (where the setup goes).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
CRCCheck on
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define COMPANY "Veltrane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}"
!define SETUP_KEY "Software\${COMPANY}\Setup\${KEY}"

; The version comes from the program's own version resource.
!getdllversion "${SRC}/${EXE}" PROGRAM_VERSION_
!define VERSION "${PROGRAM_VERSION_1}.${PROGRAM_VERSION_2}.${PROGRAM_VERSION_3}.${PROGRAM_VERSION_4}"

Name "${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
InstallDirRegKey HKLM "${SETUP_KEY}" "InstallDir"

!define MUI_ICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURES}/wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURES}/wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${PICTURES}/header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${PICTURES}/header.bmp"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

; The running copy: its file cannot be opened for writing while it runs.
; The user is asked to close it; nothing is replaced before that.
!macro WAIT_FOR_CLOSED_COPY UN
Function ${UN}WaitForClosedCopy
  ${Do}
    ClearErrors
    IfFileExists "$INSTDIR\${EXE}" 0 done
    FileOpen $0 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $0
      Goto done
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING_COPY)" /SD IDCANCEL IDRETRY again
    Abort "$(RUNNING_COPY)"
    again:
  ${Loop}
  done:
FunctionEnd
!macroend
!insertmacro WAIT_FOR_CLOSED_COPY ""
!insertmacro WAIT_FOR_CLOSED_COPY "un."

!macro COMMON_INIT
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(NEEDS_64_BIT)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all  ; shortcuts for every user of the machine
!macroend

; The list entry, written after the files.
!macro WRITE_LIST_ENTRY
  WriteRegStr HKLM "${SETUP_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
!macroend

!macro REMOVE_LIST_ENTRY
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${SETUP_KEY}"
  DeleteRegKey /ifempty HKLM "Software\${COMPANY}\Setup"
!macroend
