// Files dropped from Explorer onto a window (WM_DROPFILES).
#pragma once

#include <windows.h>

namespace fw {

// Lets the window take files dropped on it, also while it runs elevated and
// the drop comes from a program with normal rights (Explorer): the messages
// of a drop pass the window's message filter (UIPI). False when the filter
// could not be changed (the drop then works only between equal rights).
bool AcceptDroppedFiles(HWND window);

}  // namespace fw
