// Windows of a class of our own (splash windows, stand-in players): the
// class is registered once, `this` is stored at WM_NCCREATE, and every
// message goes through the virtual OnMessage. Messages it does not handle go
// to DefWindowProc. Exceptions never cross the window procedure.
#pragma once

#include <windows.h>

#include "fw/text.h"

namespace fw {

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Registers a window class whose windows are driven by Window objects.
  // Registering the same name again is not an error.
  static bool RegisterClass(const TCHAR* name, UINT classStyle, HCURSOR cursor, HBRUSH background,
                            HICON icon = nullptr);

  // Creates the window; the object must outlive it (or delete itself in
  // OnDestroyed). Returns the window, or null.
  HWND CreateEx(DWORD exStyle, const TCHAR* cls, const TCHAR* title, DWORD style, int x, int y,
                int w, int h, HWND parent, HMENU idOrMenu = nullptr);
  void Destroy();

  HWND GetSafeHwnd() const { return m_hWnd; }

 protected:
  // Every message of the window; return true when handled, with its result.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // Called once after WM_NCDESTROY, when the window is gone.
  virtual void OnDestroyed() {}

  HWND m_hWnd = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
};

}  // namespace fw
