#include "encoder/controls/mystatic.h"

CMyStatic::CMyStatic()
    : m_crText(::GetSysColor(COLOR_WINDOWTEXT)),
      m_crBk(::GetSysColor(COLOR_DESKTOP)),
      // Deliberately not the background colour: until SetBkColor is called
      // the control paints on the button-face colour like any static.
      m_brBk(::CreateSolidBrush(::GetSysColor(COLOR_3DFACE))) {}

CMyStatic::~CMyStatic() = default;

void CMyStatic::SetBkColor(COLORREF color) {
  m_crBk = color;
  m_brBk.reset(::CreateSolidBrush(color));
}

bool CMyStatic::OnReflect(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  if (msg != WM_CTLCOLORSTATIC) return false;
  HDC dc = reinterpret_cast<HDC>(wp);
  ::SetTextColor(dc, m_crText);
  ::SetBkMode(dc, TRANSPARENT);
  result = reinterpret_cast<LRESULT>(m_brBk.get());
  return true;
}
