; The wizard's languages (the first is the one used when the system's is
; neither) and the setups' own texts.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

LangString RUNNING_COPY ${LANG_ENGLISH} "${PRODUCT} is running. Close it, then click Retry."
LangString RUNNING_COPY ${LANG_KOREAN} "${PRODUCT}이(가) 실행 중입니다. 프로그램을 닫은 다음 [다시 시도]를 누르십시오."
LangString NEEDS_64_BIT ${LANG_ENGLISH} "${PRODUCT} needs a 64-bit Windows."
LangString NEEDS_64_BIT ${LANG_KOREAN} "${PRODUCT}은(는) 64비트 Windows가 필요합니다."
LangString DESKTOP_SHORTCUT ${LANG_ENGLISH} "Desktop shortcut"
LangString DESKTOP_SHORTCUT ${LANG_KOREAN} "바탕 화면 바로 가기"
LangString UNINSTALL_LINK ${LANG_ENGLISH} "Uninstall ${PRODUCT}"
LangString UNINSTALL_LINK ${LANG_KOREAN} "${PRODUCT} 제거"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COMPANY}"
