// The peer of the Manager's start-up benchmark: a program of ours that shows
// one empty dialog (the Manager's size and styles, no controls) and nothing
// else. It ends when the dialog is closed.
#include <windows.h>

namespace {
INT_PTR CALLBACK EmptyProc(HWND wnd, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK)) {
    EndDialog(wnd, 0);
    return TRUE;
  }
  return FALSE;
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(100), nullptr, EmptyProc, 0));
}
