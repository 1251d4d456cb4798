/*
 * Puts a C++ object in front of a control's window procedure. Attaching installs SubclassProc with
 * the object's address as reference data; each message then goes to the virtual WindowProc and, if
 * not handled, on to DefSubclassProc. m_hWnd and m_subclassed together say whether the hook is in
 * place.
 */
#include "fw/subclass.h"

#include <commctrl.h>

#include "fw/trace.h"

namespace fw {

namespace {
constexpr UINT_PTR kSubclassId = 0x7677;  // one subclass of ours per window
}

SubclassedControl::~SubclassedControl() { UnsubclassWindow(); }

bool SubclassedControl::SubclassWindow(HWND wnd) {
  // OnAttached installs nothing while m_subclassed is set, so an earlier window is let go first.
  UnsubclassWindow();
  Attach(wnd);
  return m_subclassed;
}

void SubclassedControl::UnsubclassWindow() {
  if (m_hWnd) Detach();
}

void SubclassedControl::OnAttached() {
  if (m_hWnd && !m_subclassed)
    m_subclassed = ::SetWindowSubclass(m_hWnd, SubclassProc, kSubclassId,
                                       reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

void SubclassedControl::OnDetaching() {
  if (m_hWnd && m_subclassed) ::RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
  m_subclassed = false;
}

LRESULT SubclassedControl::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
  return ::DefSubclassProc(m_hWnd, msg, wp, lp);
}

LRESULT CALLBACK SubclassedControl::SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                                 DWORD_PTR ref) {
  auto* self = reinterpret_cast<SubclassedControl*>(ref);
  if (msg == WM_NCDESTROY) {
    // The window's last message goes to the original procedure first and never reaches WindowProc.
    LRESULT r = ::DefSubclassProc(wnd, msg, wp, lp);
    // If the object holds another window by now, its state stays as it is and only this window's
    // hook is removed.
    if (self && self->m_hWnd == wnd) {
      self->OnDetaching();
      self->m_hWnd = nullptr;
    } else {
      ::RemoveWindowSubclass(wnd, SubclassProc, kSubclassId);
    }
    return r;
  }
  LRESULT result = 0;
  bool handled = false;
  try {
    handled = self && self->WindowProc(msg, wp, lp, result);
  } catch (...) {
    Trace("fw: exception in the handler of message 0x%x of a control\n", msg);
    handled = false;
  }
  return handled ? result : ::DefSubclassProc(wnd, msg, wp, lp);
}

}  // namespace fw
