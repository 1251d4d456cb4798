// The preview's windows: "MPlayer - The Movie Player", a child filling the
// window it is given (-wid) and following its size, where the pictures go;
// and, where that child cannot be seen (under Wine, a child window of
// another process's window shows nothing drawn into it), a borderless window
// of our own kept over it instead.
//
// The child answers the messages the system would otherwise send on to its
// parent — another program's window whose thread may be busy waiting for
// us: the cursor, mouse activation, the wheel and the context menu. A sent
// message would hold the player until that thread answered.
#pragma once

#include <windows.h>

#include "fw/window.h"

namespace media {

// What the person asked for through the windows since the last Take.
struct PlayerRequests {
  double seekSeconds = 0;  // arrow keys and the wheel, added up
  bool quit = false;       // q, or the parent window gone
};

class PlayerWindow {
 public:
  static constexpr double kSeekSeconds = 10;

  PlayerWindow() = default;
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;

  // Makes the child of `parent`; with `ownScreen`, also the window over it.
  bool Create(HWND parent, bool ownScreen);
  HWND Window() const { return m_child.GetSafeHwnd(); }
  HWND DrawWindow() const { return m_screen.GetSafeHwnd() ? m_screen.GetSafeHwnd() : Window(); }
  // Takes the parent's size (and puts our own window over the child); false,
  // with a quit request, when the parent or the child is gone.
  bool Follow();
  PlayerRequests Take();

 private:
  class Surface : public fw::Window {
   public:
    explicit Surface(PlayerWindow* owner) : m_owner(owner) {}

   protected:
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
      return m_owner->OnMessage(msg, wp, lp, result);
    }

   private:
    PlayerWindow* m_owner;
  };
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  HWND m_parent = nullptr;
  Surface m_child{this};
  Surface m_screen{this};  // destroyed before the child it stands over
  PlayerRequests m_requests;
};

}  // namespace media
