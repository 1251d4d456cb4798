// A control whose window procedure we see: attached to a template item (or
// any window) it is subclassed with SetWindowSubclass, and every message
// passes through WindowProc first. Owner-drawn buttons need this for the
// mouse messages the parent never sees (hover, leave, double clicks).
#pragma once

#include <windows.h>

#include "fw/control.h"

namespace fw {

class SubclassedControl : public Control {
 public:
  SubclassedControl() = default;
  ~SubclassedControl() override;

  // Subclasses a window that is not a bound template item.
  bool SubclassWindow(HWND wnd);
  // Gives the window its own procedure back and forgets it.
  void UnsubclassWindow();

 protected:
  // Every message of the control. Return true when handled, with the
  // message's result in `result`; false passes it to the original procedure.
  virtual bool WindowProc(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, LRESULT& /*result*/) {
    return false;
  }
  // The control's original procedure, for handlers that wrap it.
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);

  void OnAttached() override;
  void OnDetaching() override;

 private:
  static LRESULT CALLBACK SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                       DWORD_PTR ref);
  bool m_subclassed = false;
};

}  // namespace fw
