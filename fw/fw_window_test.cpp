// The framework's window pieces against the real window manager: windows of
// our own class, subclassed controls, timers, command routing from a child
// dialog to its parent, and pop-up menus from resources. Built twice: ANSI
// and UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "fw/dialog.h"
#include "fw/menu.h"
#include "fw/resources.h"
#include "fw/subclass.h"
#include "fw/window.h"
#include "tests/support/wintest.h"

namespace {

// Creates real windows and checks that messages reach the right object: the window itself, a
// subclassed button, a dialog or its parent. Most messages are sent with SendMessage, so their
// effect can be checked on the next line; only the timer and menu tests need Pump to let queued
// messages through. HostDialog serves all but the first test, and its `commands` list shows which
// WM_COMMAND messages arrived there.
const UINT kTestDialog = 100, kChildDialog = 101, kMenu = 300, kMenuItem = 32772;
const int kButton = 1001;

class CountingWindow : public fw::Window {
 public:
  std::vector<UINT> seen;
  // Points to a counter in the test and must be set before the window can be destroyed, since
  // OnDestroyed writes through it without a null check.
  int* destroyed = nullptr;

 protected:
  bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    if (msg == WM_APP || msg == WM_CREATE) {
      seen.push_back(msg);
      // WM_CREATE has to answer 0; an answer of -1 would make the window's creation fail.
      result = msg == WM_APP ? 42 : 0;
      return true;
    }
    return false;
  }
  void OnDestroyed() override { ++*destroyed; }
};

TEST(Window, OwnClassDispatchesToTheObjectUntilDestroyed) {
  ASSERT_TRUE(fw::Window::RegisterClass(TEXT("FwTestWindow"), 0, nullptr, nullptr));
  ASSERT_TRUE(fw::Window::RegisterClass(TEXT("FwTestWindow"), 0, nullptr, nullptr))
      << "registering twice is harmless";
  int destroyed = 0;
  CountingWindow w;
  w.destroyed = &destroyed;
  HWND wnd = w.CreateEx(0, TEXT("FwTestWindow"), TEXT("t"), WS_POPUP, 0, 0, 10, 10, nullptr);
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(w.GetSafeHwnd(), wnd);
  EXPECT_EQ(::SendMessage(wnd, WM_APP, 0, 0), 42);
  // Unhandled messages get the default handling.
  ::SetWindowText(wnd, TEXT("title"));
  TCHAR text[16] = {};
  ::GetWindowText(wnd, text, 16);
  EXPECT_EQ(fw::tstring(text), TEXT("title"));
  w.Destroy();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(w.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(::IsWindow(wnd));
  // WM_CREATE is sent while CreateEx is still running, so its place in the list shows that the
  // object is bound to the window before CreateEx returns.
  EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_APP}), w.seen);
}

// A button that counts the mouse moves its parent never sees.
class MouseButton : public fw::SubclassedControl {
 public:
  int moves = 0;

 protected:
  // Counting a move still returns false, so the button handles it as usual. WM_APP asks the
  // original procedure for the text length and adds 1000, which marks the answer as coming through
  // this override: 5 characters give 1005.
  bool WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg == WM_MOUSEMOVE) ++moves;
    if (msg == WM_APP) {
      result = DefaultProc(WM_GETTEXTLENGTH, 0, 0) + 1000;
      return true;
    }
    (void)wp, (void)lp;
    return false;
  }
};

class HostDialog : public fw::Dialog {
 public:
  HostDialog() : fw::Dialog(kTestDialog) {}
  MouseButton button;
  std::vector<UINT> commands;
  int timerTicks = 0;

 protected:
  BOOL OnInitDialog() override {
    AttachItem(kButton, button);
    return TRUE;
  }
  // Takes every command, whatever its notification code, so none gets the default handling and the
  // tests must close the dialog with EndDialog.
  bool OnCommand(UINT id, UINT, HWND) override {
    commands.push_back(id);
    return true;
  }
  void OnTimer(UINT_PTR id) override {
    // The tick counter only moves for timer 7, and the second tick kills it.
    if (id == 7 && ++timerTicks == 2) KillTimer(7);
  }
};

class ChildPage : public fw::Dialog {
 public:
  // The constructor's template is used by plain Create; CreateFromTemplate replaces it. With no
  // OnCommand here, every command counts as unhandled, which the routing test needs.
  ChildPage() : fw::Dialog(kTestDialog) {}  // created from kChildDialog
};

using wintest::Pump;

TEST(Subclass, TheControlSeesItsOwnMessagesAndLetsGoWithTheWindow) {
  HostDialog dlg;
  ASSERT_TRUE(dlg.Create());
  HWND button = dlg.GetItem(kButton);
  ::SendMessage(button, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  ::SendMessage(button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));
  EXPECT_EQ(dlg.button.moves, 2);
  EXPECT_EQ(::SendMessage(button, WM_APP, 0, 0), 1000 + 5)
      << "\"Press\" through the original procedure";
  // Still a working button: its click reaches the dialog.
  ::SendMessage(button, BM_CLICK, 0, 0);
  // Exactly one entry: the click arrived once, and the mouse moves and WM_APP caused no command.
  EXPECT_EQ(dlg.commands, std::vector<UINT>{static_cast<UINT>(kButton)});
  dlg.EndDialog(IDCANCEL);
  EXPECT_EQ(dlg.button.GetSafeHwnd(), nullptr);
}

TEST(Subclass, DetachGivesTheOriginalProcedureBack) {
  HostDialog dlg;
  ASSERT_TRUE(dlg.Create());
  HWND button = dlg.GetItem(kButton);
  dlg.button.UnsubclassWindow();
  ::SendMessage(button, WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(dlg.button.moves, 0);
  // A plain button answers 0 to WM_APP; 1005 would mean the override was still in place.
  EXPECT_EQ(::SendMessage(button, WM_APP, 0, 0), 0);
  dlg.EndDialog(IDCANCEL);
}

TEST(Dialog, TimersArriveInOnTimerUntilKilled) {
  HostDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(dlg.SetTimer(7, 20));
  // 300 ms leaves room for many 20 ms ticks, so a count of exactly 2 shows that KillTimer took
  // effect.
  Pump(300);
  EXPECT_EQ(dlg.timerTicks, 2);
  dlg.EndDialog(IDCANCEL);
}

TEST(Dialog, AChildPassesUnhandledMenuCommandsToItsParent) {
  HostDialog parent;
  ASSERT_TRUE(parent.Create());
  ChildPage page;
  ASSERT_TRUE(page.CreateFromTemplate(kChildDialog, parent.GetSafeHwnd()));
  EXPECT_EQ(page.TemplateId(), kChildDialog);
  // GetParent also returns the owner of a pop-up window, so the parent handle alone does not tell
  // `page` from `popup` below.
  EXPECT_EQ(::GetParent(page.GetSafeHwnd()), parent.GetSafeHwnd());
  ::SendMessage(page.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kMenuItem, 0), 0);
  EXPECT_EQ(parent.commands, std::vector<UINT>{kMenuItem});
  // An owned pop-up dialog keeps its unhandled commands.
  ChildPage popup;
  ASSERT_TRUE(popup.Create(parent.GetSafeHwnd()));
  ::SendMessage(popup.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kMenuItem, 0), 0);
  // Still the one command from `page`; the pop-up's command was not passed on.
  EXPECT_EQ(parent.commands.size(), 1u);
  page.EndDialog(IDCANCEL);
  popup.EndDialog(IDCANCEL);
  parent.EndDialog(IDCANCEL);
}

TEST(Menu, APopupFromTheResourcesSendsTheChosenCommandToItsOwner) {
  HostDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ::ShowWindow(dlg.GetSafeHwnd(), SW_SHOW);
  // Choose the first item as a user would: the menu is up while
  // TrackPopupMenu runs, so the keys are queued before it starts.
  INPUT keys[4] = {};
  keys[0].type = keys[1].type = keys[2].type = keys[3].type = INPUT_KEYBOARD;
  // Down highlights the first item and Enter chooses it; each key press is followed by its
  // release.
  keys[0].ki.wVk = keys[1].ki.wVk = VK_DOWN;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  keys[2].ki.wVk = keys[3].ki.wVk = VK_RETURN;
  keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  // TrackPopupMenu blocks this thread until the menu closes, so the keys come from a second one,
  // which waits 300 ms to let the menu appear. The thread reads `sender` and `keys` from this
  // stack frame, hence the wait for it below.
  struct Sender {
    INPUT* keys;
    static DWORD WINAPI Run(LPVOID p) {
      ::Sleep(300);
      ::SendInput(4, static_cast<Sender*>(p)->keys, sizeof(INPUT));
      return 0;
    }
  } sender{keys};
  HANDLE thread = ::CreateThread(nullptr, 0, Sender::Run, &sender, 0, nullptr);
  RECT r;
  ::GetWindowRect(dlg.GetSafeHwnd(), &r);
  EXPECT_TRUE(
      fw::TrackPopupFromResource(kMenu, 0, dlg.GetSafeHwnd(), POINT{r.left + 20, r.top + 20}));
  ::WaitForSingleObject(thread, 5000);
  ::CloseHandle(thread);
  // The chosen command comes through the message queue, so it is pumped before the check.
  Pump(100);
  EXPECT_EQ(dlg.commands, std::vector<UINT>{kMenuItem});
  // No menu 999 can be loaded, so the call returns before showing anything and needs no key
  // presses.
  EXPECT_FALSE(fw::TrackPopupFromResource(999, 0, dlg.GetSafeHwnd(), POINT{0, 0}));
  dlg.EndDialog(IDCANCEL);
}

}  // namespace
