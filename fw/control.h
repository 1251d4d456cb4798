// A child control of a dialog, bound to its template item by id. Messages
// the control sends to its parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
// WM_MEASUREITEM, WM_CTLCOLOR*) are reflected back to the bound object first,
// which is what owner-drawn and coloured controls need.
#pragma once

#include <windows.h>

#include "fw/text.h"

namespace fw {

class Control {
 public:
  Control() = default;
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void Attach(HWND wnd) {
    m_hWnd = wnd;
    OnAttached();
  }
  void Detach() {
    OnDetaching();
    m_hWnd = nullptr;
  }

  tstring GetText() const;
  void SetText(const tstring& text) { ::SetWindowText(m_hWnd, text.c_str()); }
  void Enable(bool on) { ::EnableWindow(m_hWnd, on ? TRUE : FALSE); }
  bool IsEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }
  void Show(bool on) { ::ShowWindow(m_hWnd, on ? SW_SHOW : SW_HIDE); }
  void Invalidate(bool erase = true) { ::InvalidateRect(m_hWnd, nullptr, erase ? TRUE : FALSE); }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
    return ::SendMessage(m_hWnd, msg, wp, lp);
  }

  // A message the control sent to its parent. Return true when handled and
  // put the message's result into `result`.
  virtual bool OnReflect(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, LRESULT& /*result*/) {
    return false;
  }

 protected:
  virtual void OnAttached() {}
  virtual void OnDetaching() {}
  HWND m_hWnd = nullptr;
};

class Button : public Control {
 public:
  void Click() { Send(BM_CLICK); }
  bool GetCheck() const { return Send(BM_GETCHECK) == BST_CHECKED; }
  void SetCheck(bool on) { Send(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED); }
};

}  // namespace fw
