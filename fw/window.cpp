/*
 * Ties a window's life to a C++ object. CreateEx passes the object along, WindowProc stores it in
 * the window's user data at WM_NCCREATE and from then on sends messages to OnMessage. At
 * WM_NCDESTROY the tie is cut and OnDestroyed runs.
 */
#include "fw/window.h"

#include "fw/trace.h"

namespace fw {

Window::~Window() {
  if (m_hWnd) {
    // The tie is cut before DestroyWindow, so the closing messages go to DefWindowProc instead of
    // a half-destroyed object. OnDestroyed is therefore not called on this path.
    HWND wnd = m_hWnd;
    ::SetWindowLongPtr(wnd, GWLP_USERDATA, 0);
    m_hWnd = nullptr;
    ::DestroyWindow(wnd);
  }
}

bool Window::RegisterClass(const TCHAR* name, UINT classStyle, HCURSOR cursor, HBRUSH background,
                           HICON icon) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  HINSTANCE instance = ::GetModuleHandle(nullptr);
  // A class already registered under this name is kept as it is; the other arguments then have no
  // effect.
  if (::GetClassInfoEx(instance, name, &wc)) return true;
  wc.cbSize = sizeof wc;
  wc.style = classStyle;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  return ::RegisterClassEx(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND Window::CreateEx(DWORD exStyle, const TCHAR* cls, const TCHAR* title, DWORD style, int x,
                      int y, int w, int h, HWND parent, HMENU idOrMenu) {
  return ::CreateWindowEx(exStyle, cls, title, style, x, y, w, h, parent, idOrMenu,
                          ::GetModuleHandle(nullptr), this);
}

void Window::Destroy() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

bool Window::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT CALLBACK Window::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* self;
  if (msg == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams);
    ::SetWindowLongPtr(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->m_hWnd = wnd;
  } else {
    self = reinterpret_cast<Window*>(::GetWindowLongPtr(wnd, GWLP_USERDATA));
  }
  // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when no object is stored
  // yet.
  if (!self) return ::DefWindowProc(wnd, msg, wp, lp);

  LRESULT result = 0;
  bool handled = false;
  try {
    handled = self->OnMessage(msg, wp, lp, result);
  } catch (...) {
    Trace("fw: exception in the handler of message 0x%x of a window\n", msg);
    handled = false;
  }
  if (!handled) result = ::DefWindowProc(wnd, msg, wp, lp);

  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtr(wnd, GWLP_USERDATA, 0);
    // Cleared before OnDestroyed, so that a destructor run from there finds no window to destroy.
    // After that call the object must not be touched; result is a local.
    self->m_hWnd = nullptr;
    self->OnDestroyed();  // may delete the object
  }
  return result;
}

}  // namespace fw
