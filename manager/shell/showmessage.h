// The pages' message box: owned by the main window, with its current title
// (the page's title) as caption.
#pragma once

#include <windows.h>

// The window ShowMessage boxes belong to; null until the main window runs.
void SetMessageOwner(HWND mainWindow);

// Formats like printf (at most 255 characters; longer texts are cut) and
// shows the text in a message box of style `type` (MB_ICONEXCLAMATION,
// MB_ICONINFORMATION). Does nothing while there is no main window.
void ShowMessage(UINT type, const char* format, ...) __attribute__((format(printf, 2, 3)));
