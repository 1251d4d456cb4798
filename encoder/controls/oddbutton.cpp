/*
 * Replaces the button's kind by BS_OWNERDRAW on attaching and keeps the lost information in
 * members. WindowProc then answers the dialog manager from those members, because the window style
 * no longer tells a default button from a plain one.
 */
#include "encoder/controls/oddbutton.h"

void COddButton::OnAttached() {
  LONG_PTR style = ::GetWindowLongPtr(m_hWnd, GWL_STYLE);
  UINT kind = static_cast<UINT>(style & BS_TYPEMASK);
  // A default button sets both flags and is stored as a plain push button, so m_bIsDefault alone
  // carries the default state from here on. Other kinds, such as radio buttons, leave both flags
  // false.
  if (kind == BS_DEFPUSHBUTTON) {
    m_bIsDefault = true;
    m_bCanBeDefault = true;
    kind = BS_PUSHBUTTON;
  } else if (kind == BS_PUSHBUTTON) {
    m_bCanBeDefault = true;
  }
  m_nButtonKind = kind;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE,
                     (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  fw::SubclassedControl::OnAttached();
}

bool COddButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT code = DefaultProc(msg, wp, lp);
      if (m_nButtonKind == BS_RADIOBUTTON || m_nButtonKind == BS_AUTORADIOBUTTON)
        code |= DLGC_RADIOBUTTON;
      else if (m_nButtonKind == BS_GROUPBOX)
        code = DLGC_STATIC;
      // Lets the dialog manager move the default-button look onto and off it.
      if (m_bCanBeDefault || m_bIsDefault)
        code |= m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
      result = code;
      return true;
    }
    case BM_SETSTYLE: {
      // The dialog manager moves the default button by setting the push kinds;
      // remember which, and stay owner-draw.
      UINT kind = static_cast<UINT>(wp & BS_TYPEMASK);
      if (kind == BS_DEFPUSHBUTTON)
        m_bIsDefault = true;
      else if (kind == BS_PUSHBUTTON)
        m_bIsDefault = false;
      // Whatever kind is asked for, the low bits become BS_OWNERDRAW, while the other style bits
      // and the redraw flag in lp pass through.
      result = DefaultProc(msg, (wp & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lp);
      return true;
    }
    default:
      return false;
  }
}
