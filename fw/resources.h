// The module that dialogs, strings, bitmaps, icons and menus are loaded from.
// It is the program itself until a language library is chosen.
#pragma once

#include <windows.h>

#include "fw/text.h"

namespace fw {

HINSTANCE ResourceModule();
void SetResourceModule(HINSTANCE module);  // nullptr: back to the program itself

tstring LoadStr(UINT id);
HICON LoadIconRes(UINT id);  // shared icon of the system's large size
HICON LoadIconRes(UINT id, int cx, int cy);
HBITMAP LoadBitmapRes(UINT id);  // caller owns it (UniqueBitmap)
HMENU LoadMenuRes(UINT id);      // caller destroys it (DestroyMenu)

}  // namespace fw
