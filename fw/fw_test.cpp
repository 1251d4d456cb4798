// The framework against the real dialog manager: dispatch, reflection,
// modal and modeless ends, data exchange, resources and handle owners.
// Built twice: ANSI and UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "fw/ddx.h"
#include "fw/dialog.h"
#include "fw/handles.h"
#include "fw/resources.h"
#include "fw/text.h"

namespace {

// Puts a small dialog through its modal and modeless life and checks which handlers the framework
// calls, then checks data exchange, resource strings, handle owners and text helpers. In a modal
// test OnInitDialog posts WM_RUN_SCRIPT, the modal loop brings it to OnMessage, and that runs the
// test's script and posts a Cancel, so DoModal returns without a user. A button click passes
// OwnClickButton::OnReflect first and reaches OnCommand only if that returns false. The modeless
// tests pump no messages themselves and check state straight after each call.
const UINT kTestDialog = 100;
const int kButton = 1001, kEdit = 1002, kCheck = 1003;
const UINT WM_RUN_SCRIPT = WM_APP + 1;

// A button that takes its own clicks when asked to.
class OwnClickButton : public fw::Button {
 public:
  bool takeClicks = false;
  int clicks = 0;
  bool OnReflect(UINT msg, WPARAM wp, LPARAM, LRESULT& result) override {
    // The notification code is in the high word of wp. Returning false leaves the click to the
    // dialog's OnCommand, so one button serves both kinds of test.
    if (msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED || !takeClicks) return false;
    ++clicks;
    result = 0;
    return true;
  }
};

// Runs `script` once the dialog is up, then ends it with IDCANCEL.
class ScriptDialog : public fw::Dialog {
 public:
  std::function<void(ScriptDialog&)> script;
  std::vector<UINT> commands;
  int inits = 0, destroyed = 0;
  // The throw comes after the id is stored, so `commands` also counts the commands whose handler
  // failed.
  bool throwOnCommand = false;
  OwnClickButton button;

  ScriptDialog() : fw::Dialog(kTestDialog) {}
  using fw::Dialog::m_hWnd;

 protected:
  BOOL OnInitDialog() override {
    ++inits;
    // Bound before the script message is posted, so a script can use `button` at once.
    AttachItem(kButton, button);
    ::PostMessage(m_hWnd, WM_RUN_SCRIPT, 0, 0);
    return TRUE;
  }
  bool OnCommand(UINT id, UINT code, HWND) override {
    // BN_CLICKED is 0, and the Cancel posted by OnMessage has 0 in its high word too, so it passes
    // this test and is recorded like a click.
    if (code != BN_CLICKED) return false;
    commands.push_back(id);
    if (throwOnCommand) throw std::runtime_error("handler failed");
    // Only the button counts as handled. Cancel must return false here, or the dialog would not be
    // closed by the default handling.
    return id == static_cast<UINT>(kButton);
  }
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    // Posted rather than called from OnInitDialog, so the script runs after initialisation, from
    // the message loop. The Cancel is posted as well and is therefore handled only after the
    // script has returned.
    if (msg == WM_RUN_SCRIPT) {
      if (script) script(*this);
      ::PostMessage(m_hWnd, WM_COMMAND, IDCANCEL, 0);
      return true;
    }
    return fw::Dialog::OnMessage(msg, wp, lp, result);
  }
  void OnDestroyed() override { ++destroyed; }
};

TEST(Dialog, ModalDispatchAndCancel) {
  ScriptDialog dlg;
  // BM_CLICK is sent, not posted, so the button's WM_COMMAND has been handled before the script
  // returns and stands ahead of Cancel in `commands`.
  dlg.script = [](ScriptDialog& d) { ::SendMessage(d.GetItem(kButton), BM_CLICK, 0, 0); };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.inits, 1);
  EXPECT_EQ(dlg.destroyed, 1);
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.button.GetSafeHwnd(), nullptr) << "bound controls are released with the window";
  // The button's click, then Cancel (not handled by OnCommand, so OnCancel).
  ASSERT_EQ(dlg.commands.size(), 2u);
  EXPECT_EQ(dlg.commands[0], static_cast<UINT>(kButton));
  EXPECT_EQ(dlg.commands[1], static_cast<UINT>(IDCANCEL));
}

TEST(Dialog, NotificationsAreReflectedToTheBoundControlFirst) {
  ScriptDialog dlg;
  dlg.script = [](ScriptDialog& d) {
    d.button.takeClicks = true;
    d.button.Click();
    d.button.Click();
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Both clicks end in OnReflect, so the dialog's list holds one entry instead of three.
  EXPECT_EQ(dlg.button.clicks, 2);
  ASSERT_EQ(dlg.commands.size(), 1u) << "the dialog saw only Cancel";
}

TEST(Dialog, ExceptionsDoNotCrossTheDialogProcedure) {
  ScriptDialog dlg;
  dlg.throwOnCommand = true;
  // Cancel throws too, so the dialog is ended from outside the handler.
  dlg.script = [](ScriptDialog& d) {
    ::SendMessage(d.GetItem(kButton), BM_CLICK, 0, 0);
    // Reached only if the exception was stopped inside the dialog procedure and SendMessage
    // returned normally.
    d.EndDialog(IDABORT);
  };
  EXPECT_EQ(dlg.DoModal(), IDABORT);
  // The one entry is the click, stored before the throw. EndDialog stops the modal loop before the
  // queued Cancel is dispatched.
  EXPECT_EQ(dlg.commands.size(), 1u);
}

TEST(Dialog, ModelessCreateAndEnd) {
  ScriptDialog dlg;
  ASSERT_TRUE(dlg.Create());
  // Kept in a local, because the object no longer holds the handle once the window is gone.
  HWND wnd = dlg.GetSafeHwnd();
  ASSERT_TRUE(::IsWindow(wnd));
  EXPECT_EQ(dlg.inits, 1);
  dlg.SetItemText(kEdit, _T("typed"));
  EXPECT_EQ(dlg.GetItemText(kEdit), fw::tstring(_T("typed")));
  // For a modeless dialog EndDialog destroys the window before it returns, so the checks below
  // need no message loop.
  dlg.EndDialog(IDOK);
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_EQ(dlg.destroyed, 1);

  // A modeless dialog still open when its object goes is destroyed with it.
  HWND second;
  {
    ScriptDialog other;
    ASSERT_TRUE(other.Create());
    second = other.GetSafeHwnd();
  }
  EXPECT_FALSE(::IsWindow(second));
}

TEST(DataExchange, RoundTrip) {
  ScriptDialog dlg;
  ASSERT_TRUE(dlg.Create());
  HWND wnd = dlg.GetSafeHwnd();
  fw::tstring text = _T("Karaoke 42");
  bool checked = true;
  int number = -42;
  // The last argument gives the direction: false copies the variable into the control, true copies
  // the control into the variable.
  fw::ExchangeText(wnd, kEdit, text, false);
  fw::ExchangeCheck(wnd, kCheck, checked, false);
  fw::tstring textBack;
  // Starts as the opposite of the expected value, so the check fails if the exchange writes
  // nothing.
  bool checkedBack = false;
  fw::ExchangeText(wnd, kEdit, textBack, true);
  fw::ExchangeCheck(wnd, kCheck, checkedBack, true);
  EXPECT_EQ(textBack, text);
  EXPECT_TRUE(checkedBack);
  // Uses the same edit control as the text, so it must come after the text has been read back. The
  // negative number shows that the sign survives both directions.
  fw::ExchangeInt(wnd, kEdit, number, false);
  int numberBack = 0;
  fw::ExchangeInt(wnd, kEdit, numberBack, true);
  EXPECT_EQ(numberBack, -42);
  dlg.EndDialog(IDOK);
}

TEST(Resources, StringsComeFromTheResourceModule) {
  EXPECT_EQ(fw::LoadStr(200), fw::tstring(_T("a string from the table")));
  EXPECT_TRUE(fw::LoadStr(201).empty());

  // Another module: this program loaded once more as a data file, then a
  // module without the string.
  TCHAR self[MAX_PATH];
  ::GetModuleFileName(nullptr, self, MAX_PATH);
  // Must outlive its use as the resource module: the owner frees it at the end of the test, after
  // the module has been set back to null.
  fw::UniqueModule copy(::LoadLibraryEx(self, nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(copy);
  fw::SetResourceModule(copy.get());
  EXPECT_EQ(fw::ResourceModule(), copy.get());
  EXPECT_EQ(fw::LoadStr(200), fw::tstring(_T("a string from the table")));
  fw::SetResourceModule(::GetModuleHandle(_T("kernel32.dll")));
  // Checks only for a different text, not an empty one, since the other module may have a string
  // of its own under this number.
  EXPECT_NE(fw::LoadStr(200), fw::tstring(_T("a string from the table")));
  // The module setting is shared by the whole program, and null goes back to the program's own
  // resources. Without this, later tests would look in the wrong module.
  fw::SetResourceModule(nullptr);
  EXPECT_EQ(fw::ResourceModule(), ::GetModuleHandle(nullptr));
}

TEST(Handles, OwnersCloseExactlyOnce) {
  HANDLE raw = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    fw::UniqueHandle a(raw);
    // The move must leave `a` empty, otherwise both destructors would close the same handle.
    fw::UniqueHandle b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), raw);
    DWORD flags = 0;
    // GetHandleInformation succeeds only for an open handle, so it shows here that the move closed
    // nothing and, after the block, that `b` did.
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
  }
  DWORD flags = 0;
  EXPECT_FALSE(::GetHandleInformation(raw, &flags)) << "closed when the owner went";

  fw::UniqueHandle invalid(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(invalid.valid());

  HDC screen = ::GetDC(nullptr);
  fw::MemoryDC dc(screen);
  // Made from the screen's DC: a new memory DC holds a 1x1 monochrome bitmap, and a bitmap
  // compatible with that would be monochrome too.
  fw::UniqueBitmap bmp(::CreateCompatibleBitmap(screen, 4, 4));
  HGDIOBJ before = ::GetCurrentObject(dc.get(), OBJ_BITMAP);
  {
    // The inner scope takes the bitmap out of the DC before `bmp` deletes it; a GDI object should
    // not be deleted while it is selected.
    fw::SelectGuard sel(dc.get(), bmp.get());
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), bmp.get());
  }
  EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), before) << "selection restored";
  ::ReleaseDC(nullptr, screen);
}

TEST(Text, FormatAndErrorText) {
  EXPECT_EQ(fw::Format(_T("%d-%s"), 7, _T("x")), fw::tstring(_T("7-x")));
  // Long enough to show that the result is not cut at a small fixed buffer size.
  fw::tstring longText(5000, _T('a'));
  EXPECT_EQ(fw::Format(_T("%s"), longText.c_str()).size(), 5000u);
  // The system's own text, without its line break (Windows and Wine word it
  // differently), and the fallback only for a code the system has no text for.
  fw::tstring notFound = fw::ErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(notFound == _T("The system cannot find the file specified.") ||
              notFound == _T("File not found."))
      << fw::WideToAnsi(std::wstring(notFound.begin(), notFound.end()));
  // Bit 29 is set, which Windows reserves for application-defined codes, so the system has no
  // message and the fallback prints the code in hex.
  EXPECT_EQ(fw::ErrorText(0x2000FFFF), fw::tstring(_T("error 0x2000ffff")));
  EXPECT_EQ(fw::AnsiToWide("abc"), std::wstring(L"abc"));
  EXPECT_EQ(fw::WideToAnsi(L"abc"), std::string("abc"));
}

}  // namespace
