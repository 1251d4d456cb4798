/*
 * Computes centred positions for a window on its monitor and for an icon in a minimised window.
 */
#include "fw/place.h"

#include "fw/handles.h"

namespace fw {

void CenterOnScreen(HWND wnd) {
  RECT r;
  ::GetWindowRect(wnd, &r);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfo(::MonitorFromWindow(wnd, MONITOR_DEFAULTTOPRIMARY), &mi);
  // The work area excludes the taskbar and need not start at 0,0. For example, a 400x300 window in
  // a 1920x1040 area at 0,0 goes to 760,370.
  const RECT& work = mi.rcWork;
  int w = r.right - r.left, h = r.bottom - r.top;
  ::SetWindowPos(wnd, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool PaintMinimizedIcon(HWND wnd, HICON icon) {
  // Tested before BeginPaint, so the usual painting still finds the update region untouched.
  if (!::IsIconic(wnd)) return false;
  PaintDC dc(wnd);
  ::SendMessage(wnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
  RECT rect;
  ::GetClientRect(wnd, &rect);
  // The +1 rounds an odd gap up: 35 pixels with a 32-pixel icon give x = 2.
  int x = (rect.right - rect.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (rect.bottom - rect.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc.get(), x, y, icon);
  return true;
}

}  // namespace fw
