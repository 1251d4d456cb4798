/*
 * Shows printf-style messages over one stored owner window, taking the caption from its title at
 * each call.
 */
#include "manager/shell/showmessage.h"

#include <cstdarg>
#include <cstdio>

namespace {
HWND g_mainWindow = nullptr;
}

void SetMessageOwner(HWND mainWindow) { g_mainWindow = mainWindow; }

void ShowMessage(UINT type, const char* format, ...) {
  if (!g_mainWindow) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Zeroed, so a failed title read leaves an empty caption.
  char caption[256] = {};
  ::GetWindowTextA(g_mainWindow, caption, sizeof caption);
  ::MessageBoxA(g_mainWindow, text, caption, type);
}
