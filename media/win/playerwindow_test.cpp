// The preview's window inside a window of another thread that does not
// handle messages for a while, as the Encoder's thread waits for the player
// when it starts and stops it: what the player's window is sent while the
// person moves or clicks the mouse over the picture is answered at once.
#include "media/win/playerwindow.h"

#include <gtest/gtest.h>

#include <thread>

#include "fw/handles.h"

namespace media {
namespace {

// A window whose thread is busy for `busyMs` after making it.
class BusyParent {
 public:
  explicit BusyParent(DWORD busyMs) {
    m_thread = std::thread([this, busyMs] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"BusyParent";
      RegisterClassW(&wc);
      m_window = CreateWindowExW(0, L"BusyParent", L"busy parent", WS_POPUP, 0, 0, 320, 180,
                                 nullptr, nullptr, wc.hInstance, nullptr);
      SetEvent(m_made.get());
      WaitForSingleObject(m_release.get(), busyMs);  // no messages handled
      HANDLE release = m_release.get();
      MSG msg;
      while (WaitForSingleObject(release, 0) != WAIT_OBJECT_0) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(1, &release, FALSE, 20, QS_ALLINPUT);
      }
      DestroyWindow(m_window);
    });
    WaitForSingleObject(m_made.get(), INFINITE);
  }
  ~BusyParent() {
    SetEvent(m_release.get());
    m_thread.join();
  }
  HWND window() const { return m_window; }

 private:
  fw::UniqueHandle m_made{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  fw::UniqueHandle m_release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HWND m_window = nullptr;
  std::thread m_thread;
};

TEST(PlayerWindow, AnswersTheMouseWhileItsParentsThreadIsBusy) {
  BusyParent parent(5000);
  ASSERT_NE(parent.window(), nullptr);
  DWORD start = GetTickCount();
  PlayerWindow player;
  ASSERT_TRUE(player.Create(parent.window(), false));
  HWND w = player.Window();
  EXPECT_EQ(GetParent(w), parent.window());
  RECT r = {};
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 180);

  // What the system sends a child window under the mouse; left to the
  // default, each would be sent on to the busy parent and wait for it.
  EXPECT_EQ(SendMessageW(w, WM_SETCURSOR, WPARAM(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
  EXPECT_EQ(SendMessageW(w, WM_MOUSEACTIVATE, WPARAM(parent.window()),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_ACTIVATE);
  SendMessageW(w, WM_CONTEXTMENU, WPARAM(w), MAKELPARAM(10, 10));
  // The wheel seeks as over the Encoder's own windows: away from the person back.
  SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(10, 10));
  EXPECT_EQ(player.Take().seekSeconds, -PlayerWindow::kSeekSeconds);
  SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)),
               MAKELPARAM(10, 10));
  EXPECT_EQ(player.Take().seekSeconds, PlayerWindow::kSeekSeconds);
  EXPECT_LT(GetTickCount() - start, 2000u) << "the player waited for its parent's thread";

  // The keys the Encoder posts.
  PostMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);
  PostMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);
  PostMessageW(w, WM_CHAR, L'q', 0);
  MSG msg;
  while (PeekMessageW(&msg, w, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  PlayerRequests asked = player.Take();
  EXPECT_EQ(asked.seekSeconds, 2 * PlayerWindow::kSeekSeconds);
  EXPECT_TRUE(asked.quit);
}

}  // namespace
}  // namespace media
