// Hosting a Manager page in a test or benchmark program: a top-level window
// as the page's parent, a message pump that serves it while waiting, and the
// dialogs (message boxes, the folder picker) that the page's workers open.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "tests/support/wintest.h"

namespace pagehost {

using wintest::Pump;
using wintest::PumpUntil;

// A visible dialog window of this process other than `except`, by title
// (nullptr: any).
inline HWND FindDialog(const char* title, HWND except = nullptr) {
  for (HWND w : wintest::TopWindows(GetCurrentProcessId()))
    if (w != except && IsWindowVisible(w) && wintest::ClassName(w) == "#32770" &&
        (!title || wintest::WindowText(w) == title))
      return w;
  return nullptr;
}

// Waits for a message box, returns its text and closes it ("(no message)"
// when none came).
inline std::string TakeMessage(DWORD timeoutMs = 20000) {
  HWND box = nullptr;
  if (!PumpUntil([&] { return (box = FindDialog(nullptr)) && GetDlgItem(box, 0xFFFF); }, timeoutMs))
    return "(no message)";
  std::string text = wintest::WindowText(GetDlgItem(box, 0xFFFF));
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  PumpUntil([&] { return !IsWindow(box); }, 5000);
  return text;
}

// The text of a tree item.
inline std::string TreeItemText(HWND tree, HTREEITEM item) {
  char text[MAX_PATH] = "";
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = MAX_PATH;
  return item && TreeView_GetItem(tree, &tv) ? text : "";
}

// Waits for the shell's folder picker titled `title`, selects `folder` in it
// and presses OK.
inline bool PickFolder(const char* title, const std::string& folder) {
  HWND picker = nullptr;
  if (!PumpUntil([&] { return (picker = FindDialog(title)) != nullptr; }, 20000)) return false;
  // The dialog may still make its own first selection after it shows: ask
  // again until the tree shows the folder selected.
  std::string name = folder.substr(folder.find_last_of('\\') + 1);
  HWND tree = FindWindowExA(picker, nullptr, "SysTreeView32", nullptr);
  auto selected = [&] {
    HTREEITEM item = TreeView_GetSelection(tree);
    return item && TreeItemText(tree, item) == name;
  };
  for (int i = 0; i < 10 && !selected(); ++i) {
    SendMessageA(picker, WM_USER + 102 /* BFFM_SETSELECTIONA */, TRUE,
                 reinterpret_cast<LPARAM>(folder.c_str()));
    PumpUntil(selected, 500);
  }
  if (!selected()) return false;
  PostMessageA(picker, WM_COMMAND, IDOK, 0);
  return PumpUntil([&] { return !IsWindow(picker); }, 5000);
}

// A plain top-level window, shown, as the page's parent (the main window's stand-in).
inline HWND CreateHostWindow(const char* title, int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = "VtPageHost";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                         width, height, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace pagehost
