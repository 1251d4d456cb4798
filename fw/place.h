// Placing and painting top-level windows: centring on the screen, and the
// icon a dialog draws for itself while minimised.
#pragma once

#include <windows.h>

namespace fw {

// Centres `wnd` on the work area of the monitor it is on (the primary one
// when it is on none), without changing its size, z-order or activation.
void CenterOnScreen(HWND wnd);

// While `wnd` is minimised: paints its client area as the icon's background
// with `icon` centred, and returns true. Otherwise paints nothing and returns
// false (the window paints as usual).
bool PaintMinimizedIcon(HWND wnd, HICON icon);

}  // namespace fw
