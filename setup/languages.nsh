; The wizard's languages (the first is the one used when the system's is
; neither) and the setups' own texts.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

LangString NEEDS_64_BIT ${LANG_ENGLISH} "${PRODUCT} needs a 64-bit Windows."
LangString NEEDS_64_BIT ${LANG_KOREAN} "${PRODUCT}은(는) 64비트 Windows가 필요합니다."
LangString DESKTOP_SHORTCUT ${LANG_ENGLISH} "Desktop shortcut"
LangString DESKTOP_SHORTCUT ${LANG_KOREAN} "바탕 화면 바로 가기"
; $R0: the file in use, below the install folder.
LangString FILE_IN_USE ${LANG_ENGLISH} "${PRODUCT} is running, or one of its files is in use:$\r$\n$\r$\n$INSTDIR\$R0$\r$\n$\r$\nClose ${PRODUCT} (and any program that uses that file), then click Retry."
LangString FILE_IN_USE ${LANG_KOREAN} "${PRODUCT}이(가) 실행 중이거나 그 파일 하나가 사용 중입니다:$\r$\n$\r$\n$INSTDIR\$R0$\r$\n$\r$\n${PRODUCT}(및 그 파일을 사용하는 프로그램)을 닫은 다음 [다시 시도]를 누르십시오."
LangString FOLDER_REFUSED ${LANG_ENGLISH} "${PRODUCT} cannot be installed into$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nIt is the root of a drive or a folder of Windows. Choose a folder of its own, such as $PROGRAMFILES64\${COMPANY}\${PRODUCT}."
LangString FOLDER_REFUSED ${LANG_KOREAN} "${PRODUCT}을(를) 다음 폴더에 설치할 수 없습니다:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\n드라이브의 루트 또는 Windows의 폴더입니다. $PROGRAMFILES64\${COMPANY}\${PRODUCT}처럼 이 프로그램만의 폴더를 선택하십시오."
; $R0: a file found in a folder that is not an install of ours.
LangString FOLDER_FOREIGN ${LANG_ENGLISH} "$INSTDIR already holds files of others, such as$\r$\n$\r$\n$R0$\r$\n$\r$\nInstalled there, ${PRODUCT} lies among them and replaces those of the same names. Install there anyway?"
LangString FOLDER_FOREIGN ${LANG_KOREAN} "$INSTDIR 폴더에 이미 다른 파일이 있습니다. 예:$\r$\n$\r$\n$R0$\r$\n$\r$\n그곳에 설치하면 ${PRODUCT}이(가) 그 파일들과 섞이고 같은 이름의 파일을 바꿉니다. 그래도 설치하시겠습니까?"
; $R0: the installed version.
LangString NEWER_INSTALLED ${LANG_ENGLISH} "A newer version of ${PRODUCT} ($R0) is installed. Replace it with the older version ${VERSION}?"
LangString NEWER_INSTALLED ${LANG_KOREAN} "${PRODUCT}의 최신 버전($R0)이 설치되어 있습니다. 이전 버전 ${VERSION}(으)로 바꾸시겠습니까?"
LangString REMOVED_AT_RESTART ${LANG_ENGLISH} "Some files of ${PRODUCT} are in use. They are removed when Windows restarts; until then ${PRODUCT} stays in the list of installed programs (uninstall it again after the restart to remove it from there)."
LangString REMOVED_AT_RESTART ${LANG_KOREAN} "${PRODUCT}의 일부 파일이 사용 중입니다. 이 파일들은 Windows를 다시 시작할 때 제거됩니다. 그때까지 ${PRODUCT}은(는) 설치된 프로그램 목록에 남아 있습니다(다시 시작한 후 다시 제거하면 목록에서도 없어집니다)."

; The uninstaller's shortcut in each language: the setup makes the one of the
; installing user's language, and every one of them goes (another language's
; from an earlier install, at an uninstall in any language).
!define UNINSTALL_LINK_ENGLISH "Uninstall ${PRODUCT}"
!define UNINSTALL_LINK_KOREAN "${PRODUCT} 제거"
LangString UNINSTALL_LINK ${LANG_ENGLISH} "${UNINSTALL_LINK_ENGLISH}"
LangString UNINSTALL_LINK ${LANG_KOREAN} "${UNINSTALL_LINK_KOREAN}"
!macro DELETE_UNINSTALL_LINKS
  Delete "$SMPROGRAMS\${COMPANY}\${PRODUCT}\${UNINSTALL_LINK_ENGLISH}.lnk"
  Delete "$SMPROGRAMS\${COMPANY}\${PRODUCT}\${UNINSTALL_LINK_KOREAN}.lnk"
!macroend

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COMPANY}"
