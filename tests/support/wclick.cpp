// Clicks a button of a top-level window, for scripts that drive a program
// under Wine:   wclick "WINDOW TITLE" CONTROL_ID [TIMEOUT_MS]
// Waits for the window, sends the button a click, exits 0; 1 when the window
// or the button is not found in time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wclick \"WINDOW TITLE\" CONTROL_ID [TIMEOUT_MS]\n");
    return 2;
  }
  int id = std::atoi(argv[2]);
  DWORD timeout = argc > 3 ? static_cast<DWORD>(std::atol(argv[3])) : 20000;
  DWORD start = GetTickCount();
  for (;;) {
    HWND wnd = FindWindowA(nullptr, argv[1]);
    HWND button = wnd ? GetDlgItem(wnd, id) : nullptr;
    if (button && IsWindowVisible(wnd)) {
      PostMessageA(wnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return 0;
    }
    if (GetTickCount() - start > timeout) {
      std::fprintf(stderr, "wclick: no window \"%s\" with control %d\n", argv[1], id);
      return 1;
    }
    Sleep(100);
  }
}
