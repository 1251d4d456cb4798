; The setup of one program, for the .nsi that defines PRODUCT (its name),
; KEY (its entry in the list of installed programs), EXE, SETUP (the setup's
; file name) and, when it has one, LICENSE (a text beside the program).
; makensis -DSRC=STAGE -DOUT=DIR -DICON=ICO -DFILES=NSH -DUNFILES=NSH NAME.nsi,
; where FILES and UNFILES list the program's files (made by make-medium.sh).
!include "common.nsh"
OutFile "${OUT}\${SETUP}"

!insertmacro MUI_PAGE_WELCOME
!ifdef LICENSE
  !insertmacro MUI_PAGE_LICENSE "${SRC}/${LICENSE}"
!endif
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!include "languages.nsh"

Function .onInit
  !insertmacro COMMON_INIT
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call WaitForClosedCopy
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${COMPANY}\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${COMPANY}\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
  CreateShortcut "$SMPROGRAMS\${COMPANY}\${PRODUCT}\$(UNINSTALL_LINK).lnk" "$INSTDIR\Uninstall.exe"
  !insertmacro WRITE_LIST_ENTRY
SectionEnd

Section "$(DESKTOP_SHORTCUT)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
SectionEnd

; Exactly what the setup put there; the user's files and the program's
; settings under the current user stay.
Section "Uninstall"
  Call un.WaitForClosedCopy
  !include "${UNFILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."  ; the company's folder, when nothing else is left in it
  Delete "$SMPROGRAMS\${COMPANY}\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${COMPANY}\${PRODUCT}\$(UNINSTALL_LINK).lnk"
  RMDir "$SMPROGRAMS\${COMPANY}\${PRODUCT}"
  RMDir "$SMPROGRAMS\${COMPANY}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  !insertmacro REMOVE_LIST_ENTRY
SectionEnd
