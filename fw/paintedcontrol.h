// A subclassed control that draws itself entirely through one function, for
// the screen (WM_PAINT) and for a device context handed to it (WM_PRINTCLIENT:
// animations, screenshots, tests rendering it into a bitmap).
#pragma once

#include <windows.h>

#include "fw/handles.h"
#include "fw/subclass.h"

namespace fw {

class PaintedControl : public SubclassedControl {
 public:
  // Draws the control as it looks now into `dc`, in client coordinates.
  virtual void Paint(HDC dc) = 0;

 protected:
  // Subclasses that see more messages pass the rest on to this one.
  bool WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    switch (msg) {
      case WM_PAINT: {
        PaintDC dc(m_hWnd);
        Paint(dc.get());
        result = 0;
        return true;
      }
      case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wp));
        result = 0;
        return true;
      default:
        return SubclassedControl::WindowProc(msg, wp, lp, result);
    }
  }
};

}  // namespace fw
