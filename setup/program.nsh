; The setup of one program, for the .nsi that defines PRODUCT (its name),
; KEY (its entry in the list of installed programs), EXE, SETUP (the setup's
; file name) and, when it has them, LICENSE_ENGLISH and LICENSE_KOREAN (texts
; beside the program).
; makensis -DSRC=STAGE -DOUT=DIR -DICON=ICO -DFILES=NSH -DUNFILES=NSH
;          -DLIST=LST NAME.nsi,
; where FILES and UNFILES install and remove the program's files and LIST
; names them (made by make-medium.sh).
!include "common.nsh"
OutFile "${OUT}\${SETUP}"

!insertmacro MUI_PAGE_WELCOME
!ifdef LICENSE_ENGLISH
  !insertmacro MUI_PAGE_LICENSE $(LICENSE_TEXT)
!endif
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; "Run" on the last page starts the program as the user who is logged on,
; not with this setup's administrator token: the shell starts it. An
; elevated program would take no files dropped from Explorer, and keep its
; settings in the administrator's part of the registry.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsUser
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!include "languages.nsh"

!ifdef LICENSE_ENGLISH
  LicenseLangString LICENSE_TEXT ${LANG_ENGLISH} "${SRC}/${LICENSE_ENGLISH}"
  LicenseLangString LICENSE_TEXT ${LANG_KOREAN} "${SRC}/${LICENSE_KOREAN}"
!endif

Function .onInit
  !insertmacro COMMON_INIT
  !insertmacro UNPACK_LIST
  !insertmacro CHECK_DOWNGRADE
  ; The wizard checks the folder when it is chosen; a silent setup here.
  ${If} ${Silent}
    Push 0
    Call CheckInstallFolder
    Pop $R0
    ${If} $R0 == 0
      SetErrorLevel ${EXIT_FOLDER_REFUSED}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  Push 1
  Call CheckInstallFolder
  Pop $R0
  ${If} $R0 == 0
    Abort  ; stays on the page
  ${EndIf}
FunctionEnd

Function RunAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro UNPACK_LIST
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call WaitForFilesFree
  !include "${FILES}"
  Call RemoveDroppedFiles
  File "/oname=$INSTDIR\${RECORD}" "${LIST}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${COMPANY}\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${COMPANY}\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
  !insertmacro DELETE_UNINSTALL_LINKS  ; one in another language, from an install before
  CreateShortcut "$SMPROGRAMS\${COMPANY}\${PRODUCT}\$(UNINSTALL_LINK).lnk" "$INSTDIR\Uninstall.exe"
  !insertmacro WRITE_LIST_ENTRY
SectionEnd

Section "$(DESKTOP_SHORTCUT)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
SectionEnd

; Exactly what the setup put there; the user's files, also inside the
; install folder, and the program's settings under the current user stay.
; Nothing goes while a file of ours is in use; one that still cannot go
; (another program opened it meanwhile) goes at the next restart, and until
; then the entry in the list of installed programs and the uninstaller stay.
Section "Uninstall"
  Call un.WaitForFilesFree
  !include "${UNFILES}"
  Delete "$SMPROGRAMS\${COMPANY}\${PRODUCT}\${PRODUCT}.lnk"
  !insertmacro DELETE_UNINSTALL_LINKS
  RMDir "$SMPROGRAMS\${COMPANY}\${PRODUCT}"
  RMDir "$SMPROGRAMS\${COMPANY}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ${If} ${RebootFlag}
    MessageBox MB_OK|MB_ICONINFORMATION "$(REMOVED_AT_RESTART)" /SD IDOK
    SetErrorLevel ${EXIT_RESTART_NEEDED}
  ${Else}
    Delete "$INSTDIR\${RECORD}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$INSTDIR\.."  ; the company's folder, when nothing else is left in it
    !insertmacro REMOVE_LIST_ENTRY
  ${EndIf}
SectionEnd
