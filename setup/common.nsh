; What both setups share: 64-bit, the modern wizard in English and Korean
; (the system's language, English otherwise), the entry in the system's list
; of installed programs, the record of the installed files, and the checks
; that keep an install from mixing with anything: a running copy or a file in
; use, a folder that is not one of its own, a newer version.
; The including script defines PRODUCT, KEY (the list entry's key), EXE (the
; program), SRC (the build's program folder), ICON, PICTURES (the wizard's
; pictures), OUT (where the setup goes), LIST (the program's files, one
; relative path a line, as make-medium.sh writes it).
;
; Exit codes (also of Uninstall.exe): 0 done; 1 cancelled by the user; 2 a
; damaged setup or a file that could not be written; 3 the program is running
; or one of its files is in use (nothing changed); 4 the folder is refused: a
; drive's root, a folder of Windows, or one that holds files of others
; (nothing changed); 5 a newer version is installed (nothing changed); 3010
; uninstalled, but files in use go only at the next restart.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
CRCCheck on
RequestExecutionLevel admin
; The folder given is taken as it is, also a drive's root: the checks below
; refuse it with a reason (the wizard) or an exit code (silent), where NSIS
; would silently install into the last or the default folder instead.
AllowRootDirInstall true
ManifestDPIAware true
; A file that cannot be replaced stops the setup: never old and new files
; side by side under the new version's number.
AllowSkipFiles off
; No file times in the setup: the same files give the same setup, whenever
; they were staged (the installed files take the time of the install).
SetDateSave off

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "TextFunc.nsh"
!include "WordFunc.nsh"
!include "LogicLib.nsh"

!define COMPANY "Veltrane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}"
!define SETUP_KEY "Software\${COMPANY}\Setup\${KEY}"
; The record of what the setup put into the install folder: the files the
; next setup checks for use and removes when it no longer ships them; with
; it, the folder is known as an install of ours.
!define RECORD "Uninstall.lst"

!define EXIT_IN_USE 3
!define EXIT_FOLDER_REFUSED 4
!define EXIT_NEWER_INSTALLED 5
!define EXIT_RESTART_NEEDED 3010

; The version comes from the program's own version resource (the upgrade
; tests' setups are given another: VERSION_OF_TEST).
!ifdef VERSION_OF_TEST
  !define VERSION "${VERSION_OF_TEST}"
!else
  !getdllversion "${SRC}/${EXE}" PROGRAM_VERSION_
  !define VERSION "${PROGRAM_VERSION_1}.${PROGRAM_VERSION_2}.${PROGRAM_VERSION_3}.${PROGRAM_VERSION_4}"
!endif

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

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

; The program's file list, unpacked for the checks below.
!macro UNPACK_LIST
  InitPluginsDir
  File "/oname=$PLUGINSDIR\files.lst" "${LIST}"
!macroend

; A line of a list: a path below the install folder, or "" for a line that
; is not one (empty, absolute, with a drive or with ".."). The record lies in
; a folder that may be writable by others than administrators: its lines
; never reach a file outside.
!macro LIST_LINE UN
Function ${UN}ListLine
  Exch $0
  Push $1
  ${${UN}TrimNewLines} "$0" $0
  StrCpy $1 $0 1
  ${If} $1 == "\"
  ${OrIf} $1 == "/"
    StrCpy $0 ""
  ${EndIf}
  ClearErrors
  ${${UN}WordFind} "$0" ":" "E#" $1
  ${IfNot} ${Errors}  ; a drive, a stream
    StrCpy $0 ""
  ${EndIf}
  ClearErrors
  ${${UN}WordFind} "$0" ".." "E#" $1
  ${IfNot} ${Errors}
    StrCpy $0 ""
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro LIST_LINE ""
!insertmacro LIST_LINE "un."

; Push LIST: the first file of LIST that is in the install folder and cannot
; be opened for writing (a running program, a DLL a running program holds, a
; file another program keeps locked), or "" when every one can be replaced.
!macro FIRST_FILE_IN_USE UN
Function ${UN}FirstFileInUse
  Exch $R1  ; the list
  Push $R2
  Push $R3
  Push $0
  Push $1
  Push $2
  StrCpy $R3 ""
  ClearErrors
  FileOpen $R2 $R1 r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R2 $0
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      Push $0
      Call ${UN}ListLine
      Pop $0
      ${If} $0 != ""
      ${AndIf} ${FileExists} "$INSTDIR\$0"
        ClearErrors
        FileOpen $1 "$INSTDIR\$0" a
        ${If} ${Errors}
          StrCpy $R3 $0
          ${ExitDo}
        ${EndIf}
        FileClose $1
      ${EndIf}
    ${Loop}
    FileClose $R2
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
  Pop $R2
  StrCpy $R1 $R3
  Pop $R3
  Exch $R1
FunctionEnd
!macroend
!insertmacro FIRST_FILE_IN_USE ""
!insertmacro FIRST_FILE_IN_USE "un."

; Nothing is replaced or removed while any file of ours is in use: the user
; is asked to close the program (Retry); Cancel, or the silent answer, stops
; with EXIT_IN_USE before anything changed. $R0: the file, for the message.
!macro WAIT_FOR_FILES_FREE UN
Function ${UN}WaitForFilesFree
  Push $R0
  ${Do}
    Push "$PLUGINSDIR\files.lst"
    Call ${UN}FirstFileInUse
    Pop $R0
    !if "${UN}" == ""
      ${If} $R0 == ""
        Call IsOurFolder
        Pop $R0
        ${If} $R0 == 1
          Push "$INSTDIR\${RECORD}"  ; the files of the version installed there
          Call FirstFileInUse
        ${Else}
          Push ""
        ${EndIf}
        Pop $R0
      ${EndIf}
    !endif
    ${If} $R0 == ""
      ${ExitDo}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(FILE_IN_USE)" /SD IDCANCEL IDRETRY again
    SetErrorLevel ${EXIT_IN_USE}
    Abort "$(FILE_IN_USE)"
    again:
  ${Loop}
  Pop $R0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_FILES_FREE ""
!insertmacro WAIT_FOR_FILES_FREE "un."

; Push NAME, Push LIST: 1 when NAME is a line of LIST, else 0 (without
; regard to case, as the file system compares names).
Function IsListed
  Exch $R1  ; the list
  Exch
  Exch $R2  ; the name
  Push $0
  Push $1
  StrCpy $1 0
  ClearErrors
  FileOpen $R1 $R1 r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R1 $0
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      Push $0
      Call ListLine
      Pop $0
      ${If} $0 == $R2  ; NSIS compares without regard to case
        StrCpy $1 1
        ${ExitDo}
      ${EndIf}
    ${Loop}
    FileClose $R1
  ${EndIf}
  StrCpy $R1 $1
  Pop $1
  Pop $0
  Pop $R2
  Exch $R1
FunctionEnd

; 1 when the install folder is an install of this program: the folder that
; the last setup of it installed into, with its record. Its files of others
; (the user's) are left alone; any other folder that holds files is not ours.
Function IsOurFolder
  Push $0
  ReadRegStr $0 HKLM "${SETUP_KEY}" "InstallDir"
  ${If} $0 == $INSTDIR  ; without regard to case, as the file system
  ${AndIf} ${FileExists} "$INSTDIR\${RECORD}"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Exch $0
FunctionEnd

; The first file in the install folder (or below it), or "".
Var FirstFile
Function FirstFileIn
  StrCpy $FirstFile ""
  ${If} ${FileExists} "$INSTDIR\*.*"
    ${Locate} "$INSTDIR" "/L=F" "TakeFirstFile"
  ${EndIf}
  Push $FirstFile
FunctionEnd

Function TakeFirstFile  ; ${Locate}'s call for a file, $R9 its path
  Push $0
  StrLen $0 "$INSTDIR\"
  StrCpy $FirstFile $R9 "" $0
  StrCpy $0 "StopLocate"  ; ${Locate} takes the answer from the stack
  Exch $0
FunctionEnd

; A drive's or a share's root, the Windows folder and everything in it, the
; Program Files and common files folders, and the folders of the users'
; profiles themselves: never an install folder (the uninstall would remove
; our files out of them, and our files would lie among everybody's).
; 1 (refused) or 0 on the stack.
Function IsRefusedFolder
  Push $0
  Push $1
  Push $2
  StrCpy $0 $INSTDIR
  ; without trailing backslashes
  ${Do}
    StrCpy $1 $0 1 -1
    ${If} $1 != "\"
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $0 -1
  ${Loop}
  ${GetRoot} "$0" $1
  StrCpy $2 0
  ${If} $0 == $1
  ${OrIf} $0 == ""
    StrCpy $2 1
  ${Else}
    StrLen $1 "$WINDIR\"
    StrCpy $1 "$0\" $1
    ${If} $1 == "$WINDIR\"
      StrCpy $2 1
    ${EndIf}
    ${GetParent} "$PROFILE" $1
    ${If} $0 == $PROGRAMFILES32
    ${OrIf} $0 == $PROGRAMFILES64
    ${OrIf} $0 == $COMMONFILES32
    ${OrIf} $0 == $COMMONFILES64
    ${OrIf} $0 == $PROFILE
    ${OrIf} $0 == $1
      StrCpy $2 1
    ${EndIf}
    ; the shared folders of all users (this setup's shell context) and those
    ; of the user who runs it
    ${If} $0 == $APPDATA
    ${OrIf} $0 == $DESKTOP
    ${OrIf} $0 == $DOCUMENTS
      StrCpy $2 1
    ${EndIf}
    SetShellVarContext current
    ${If} $0 == $APPDATA
    ${OrIf} $0 == $LOCALAPPDATA
    ${OrIf} $0 == $DESKTOP
    ${OrIf} $0 == $DOCUMENTS
      StrCpy $2 1
    ${EndIf}
    SetShellVarContext all
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The install folder before anything is written. The wizard (WIZARD 1)
; refuses a root or system folder, and asks before installing into a folder
; that holds files but is not an install of ours; a silent setup quits with
; EXIT_FOLDER_REFUSED there. 1 (go on) or 0.
Function CheckInstallFolder
  Exch $R1  ; wizard
  Push $R0
  Call IsRefusedFolder
  Pop $R0
  ${If} $R0 == 1
    MessageBox MB_OK|MB_ICONSTOP "$(FOLDER_REFUSED)" /SD IDOK
    StrCpy $R1 0
  ${Else}
    Call IsOurFolder
    Pop $R0
    ${If} $R0 == 0
      Call FirstFileIn
    ${Else}
      Push ""
    ${EndIf}
    Pop $R0
    ${If} $R0 != ""
      ${If} $R1 == 1
      ${AndIf} ${Cmd} `MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(FOLDER_FOREIGN)" IDYES`
        StrCpy $R1 1
      ${Else}
        StrCpy $R1 0
      ${EndIf}
    ${Else}
      StrCpy $R1 1
    ${EndIf}
  ${EndIf}
  Pop $R0
  Exch $R1
FunctionEnd

; A newer version installed: the wizard asks before going back to this one;
; a silent setup quits with EXIT_NEWER_INSTALLED.
!macro CHECK_DOWNGRADE
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R0 != ""
    ${VersionCompare} "$R0" "${VERSION}" $R1
    ${If} $R1 == 1
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(NEWER_INSTALLED)" /SD IDNO IDYES downgrade
      SetErrorLevel ${EXIT_NEWER_INSTALLED}
      Quit
      downgrade:
    ${EndIf}
  ${EndIf}
!macroend

; Upgrades: the files of the version installed before that this one does not
; ship any more go (the folder's record against this setup's list), and the
; folders they leave empty.
Function RemoveDroppedFiles
  Push $0
  Push $1
  Push $2
  Call IsOurFolder
  Pop $0
  ClearErrors
  ${If} $0 == 1
    FileOpen $2 "$INSTDIR\${RECORD}" r
  ${Else}
    SetErrors
  ${EndIf}
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $2 $0
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      Push $0
      Call ListLine
      Pop $0
      ${If} $0 != ""
        Push $0
        Push "$PLUGINSDIR\files.lst"
        Call IsListed
        Pop $1
        ${If} $1 == 0
          Delete "$INSTDIR\$0"
          ${Do}
            ${GetParent} "$0" $0
            ${If} $0 == ""
              ${ExitDo}
            ${EndIf}
            RMDir "$INSTDIR\$0"
          ${Loop}
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $2
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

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
