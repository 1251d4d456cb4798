/*
 * Fits a child window, and where asked a popup laid over it, to a given parent window, and gathers
 * the keys, wheel turns and quit requests meant for the player. Create makes the windows and
 * starts a timer whose ticks run Follow, which fits them again or asks to quit. Input reaches
 * OnMessage, which adds it to m_requests until Take collects it. Ticks and posted keys arrive only
 * while the creating thread dispatches its messages.
 */
#include "media/win/playerwindow.h"

#include <algorithm>

namespace media {
namespace {

const wchar_t kWindowName[] = L"MPlayer - The Movie Player";
const UINT_PTR kFollowTimer = 1;

}  // namespace

bool PlayerWindow::Create(HWND parent, bool ownScreen) {
  if (!fw::Window::RegisterClass(kWindowName, CS_OWNDC, LoadCursor(nullptr, IDC_ARROW), nullptr)) {
    return false;
  }
  m_parent = parent;
  RECT r = {};
  GetClientRect(parent, &r);
  // No WM_PARENTNOTIFY: the parent's thread may be waiting for our "VO:"
  // line without handling messages, and a message sent to it would stall us.
  if (!m_child.CreateEx(WS_EX_NOPARENTNOTIFY, kWindowName, kWindowName,
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, std::max<LONG>(1, r.right),
                        std::max<LONG>(1, r.bottom), parent)) {
    return false;
  }
  // Owned by the parent's top-level window, so it stays above that window; it starts hidden at 1x1
  // until Follow places it.
  if (ownScreen) {
    if (!m_screen.CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWindowName, L"", WS_POPUP, 0, 0, 1,
                           1, GetAncestor(parent, GA_ROOT))) {
      return false;
    }
  }
  Follow();
  SetTimer(Window(), kFollowTimer, 100, nullptr);
  return true;
}

bool PlayerWindow::Follow() {
  HWND child = Window();
  if (!IsWindow(m_parent) || child == nullptr || !IsWindow(child)) {
    m_requests.quit = true;
    return false;
  }
  RECT parent = {}, own = {};
  GetClientRect(m_parent, &parent);
  GetClientRect(child, &own);
  // Client rectangles start at 0,0, so right and bottom are the width and height.
  if (parent.right != own.right || parent.bottom != own.bottom) {
    MoveWindow(child, 0, 0, std::max<LONG>(1, parent.right), std::max<LONG>(1, parent.bottom),
               TRUE);
  }
  if (HWND screen = m_screen.GetSafeHwnd()) {
    RECT at = {};
    GetWindowRect(child, &at);
    // A minimized top-level window still counts as visible, hence the separate IsIconic test.
    bool shown = IsWindowVisible(child) && at.right > at.left && at.bottom > at.top &&
                 !IsIconic(GetAncestor(m_parent, GA_ROOT));
    SetWindowPos(screen, HWND_TOP, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
  return true;
}

PlayerRequests PlayerWindow::Take() {
  PlayerRequests r = m_requests;
  // Only the seek is cleared: a quit stays set for every later Take.
  m_requests.seekSeconds = 0;
  return r;
}

bool PlayerWindow::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_KEYDOWN:
      // Presses add up between Takes: right, right, left gives 10 + 10 - 10 = 10 seconds.
      if (wp == VK_RIGHT) m_requests.seekSeconds += kSeekSeconds;
      if (wp == VK_LEFT) m_requests.seekSeconds -= kSeekSeconds;
      return true;
    case WM_CHAR:
      if (wp == L'q' || wp == L'Q') m_requests.quit = true;
      return true;
    case WM_TIMER:
      if (wp == kFollowTimer) Follow();
      return true;
    case WM_ERASEBKGND:
      result = 1;  // the output paints every pixel
      return true;
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      result = TRUE;
      return true;
    case WM_MOUSEACTIVATE:
      result = MA_ACTIVATE;
      return true;
    case WM_MOUSEWHEEL:
      // As the Encoder's own windows take it: one notch away from the
      // person seeks back, anything else forward.
      m_requests.seekSeconds +=
          GET_WHEEL_DELTA_WPARAM(wp) == WHEEL_DELTA ? -kSeekSeconds : kSeekSeconds;
      return true;
    case WM_CONTEXTMENU:
      return true;  // we have no menu
    default:
      return false;
  }
}

}  // namespace media
