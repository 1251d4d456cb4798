// VT_Installer as a whole program under the real Win32 API: started as a real
// process, driven through window messages, with stand-in setup programs.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "installer/res/resource.h"
#include "tests/support/wintest.h"

using wintest::Process;
using wintest::TempDir;

namespace {

const char kTitle[] = "VT Installer";
// Upper limit in milliseconds for each wait; a wait ends earlier when its condition is met.
const DWORD kWait = 15000;

// One entry of starts.log: the program name a setup ran under and its process id.
struct Start {
  std::string program;
  DWORD pid;
};

// Gives each test its own temporary folder, which is the launcher's current directory and the
// place of starts.log. The tests learn what the launcher started from that log alone.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    installer = wintest::ExeDir() + "VT_Installer.exe";
    ASSERT_NE(GetFileAttributesA(installer.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  void TearDown() override {
    // Setups outlive the launcher, so they are stopped here, also after a failed test. For one
    // that has already ended StopSetup just returns false.
    for (const Start& s : Starts()) StopSetup(s.pid);
  }

  void MakeFilesFolder() {
    ASSERT_TRUE(CreateDirectoryA((dir / "Files").c_str(), nullptr));
    std::string fake = wintest::ExeDir() + "fake_setup.exe";
    for (const char* name : {"InstUsbDrv.exe", "InstVtManger.exe", "InstZephraEnc.exe"})
      ASSERT_TRUE(CopyFileA(fake.c_str(), (dir / "Files\\" + name).c_str(), FALSE));
  }

  // Starts the launcher with the temporary folder as current directory and
  // waits for its dialog.
  HWND StartLauncher(Process& p) {
    // EXPECT, not ASSERT, because ASSERT can only be used in functions returning void. Callers
    // check the returned window for null.
    EXPECT_TRUE(p.Start(installer, "", dir.path()));
    return wintest::WaitForTopWindow(p.pid(), "#32770", kTitle, kWait);
  }

  std::vector<Start> Starts() const {
    std::vector<Start> starts;
    std::istringstream in(wintest::ReadFileText(dir / "starts.log"));
    // The log is read afresh on each call. An entry whose process id is not there yet ends the
    // loop and is not counted.
    Start s;
    while (in >> s.program >> s.pid) starts.push_back(s);
    return starts;
  }
  size_t CountStarts(const std::string& program) const {
    size_t n = 0;
    for (const Start& s : Starts()) n += s.program == program;
    return n;
  }
  // total counts the starts of all programs since the test began, not just new ones: after one
  // start, the next wait asks for 2.
  bool WaitForStarts(size_t total) const {
    return wintest::WaitUntil([&] { return Starts().size() >= total; }, kWait);
  }

  static void Click(HWND dlg, int id) {
    // Synchronous: the handler has run when this returns.
    SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
  }
  // Signals the event named after the process id, for example "vt_fake_setup_stop_1234", then
  // waits for the process to end, so that the next click can start the program again. False when
  // there is no such event.
  static bool StopSetup(DWORD pid) {
    char name[64];
    wsprintfA(name, "vt_fake_setup_stop_%lu", pid);
    HANDLE ev = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (!ev) return false;
    SetEvent(ev);
    CloseHandle(ev);
    // No handle means that the process is already gone, which counts as stopped too.
    HANDLE proc = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (proc) {
      WaitForSingleObject(proc, kWait);
      CloseHandle(proc);
    }
    return true;
  }

  TempDir dir;
  std::string installer;
};

TEST_F(InstallerTest, DialogShowsPictureButtonsAndTitle) {
  Process p;
  HWND dlg = StartLauncher(p);
  ASSERT_NE(dlg, nullptr) << "no dialog titled \"VT Installer\"";

  struct Item {
    int id;
    const char* text;
  };
  for (const Item& item : {Item{IDCANCEL, "Cancel"}, Item{IDC_USBD_INSTALL, "Install USB Driver"},
                           Item{IDC_BT_INSTVTM, "Install VT Manager"},
                           Item{IDC_BT_INSTZENC, "Install Zephra Encoder"}}) {
    HWND button = GetDlgItem(dlg, item.id);
    ASSERT_NE(button, nullptr) << item.id;
    EXPECT_EQ(wintest::WindowText(button), item.text);
    LONG style = GetWindowLongA(button, GWL_STYLE);
    EXPECT_TRUE(style & BS_FLAT) << item.text;
    EXPECT_TRUE(style & WS_TABSTOP) << item.text;
    // The button type is a value in the low four bits, not a flag, so it is masked out before
    // comparing.
    EXPECT_NE(style & 0x0F, BS_DEFPUSHBUTTON) << item.text << " must not be a default button";
  }

  LONG style = GetWindowLongA(dlg, GWL_STYLE);
  EXPECT_FALSE(style & WS_SYSMENU) << "no system menu, so no close box";
  EXPECT_TRUE(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

  // The picture control takes the bitmap's real size: 498 x 230.
  HWND picture = GetDlgItem(dlg, IDC_PICTURE);
  ASSERT_NE(picture, nullptr);
  RECT r;
  GetWindowRect(picture, &r);
  EXPECT_EQ(r.right - r.left, 498);
  EXPECT_EQ(r.bottom - r.top, 230);

  // The picture is on screen: its top-left corner is the dark blue of the
  // bitmap's gradient, not the dialog's grey.
  SetForegroundWindow(dlg);
  RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Leaves the screen time to show what was just painted before it is captured.
  Sleep(300);
  wintest::Capture cap = wintest::CaptureScreenRect(r);
  ASSERT_EQ(cap.width, 498);
  uint32_t corner = cap.at(2, 2);
  // Red is in bits 16 to 23 and blue in the low byte. A grey such as 0xC0C0C0 fails on red, while
  // 0x001050 passes both checks.
  EXPECT_LT((corner >> 16) & 0xFF, 0x30) << std::hex << corner;
  EXPECT_GT(corner & 0xFF, 0x30) << std::hex << corner;
  wintest::SaveScreenshot("installer-dialog");
}

TEST_F(InstallerTest, SecondLauncherShowsMessageAndLeavesTheFirstAlone) {
  Process first;
  HWND dlg = StartLauncher(first);
  ASSERT_NE(dlg, nullptr);

  Process second;
  // Not StartLauncher, which would wait for the dialog's title; here a message box is expected.
  ASSERT_TRUE(second.Start(installer, "", dir.path()));
  HWND box = wintest::WaitForTopWindow(second.pid(), "#32770", nullptr, kWait);
  ASSERT_NE(box, nullptr) << "the second launcher shows no message box";
  EXPECT_EQ(wintest::WindowText(box), "VT_Installer") << "caption: the application name";
  // The message text is the static control 0xFFFF of the message box.
  EXPECT_EQ(wintest::WindowText(GetDlgItem(box, 0xFFFF)), "VT Installer Already Running....");
  EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
  // Hidden windows with the title are tolerated; only a visible one counts as a second dialog.
  for (HWND w : wintest::TopWindows(second.pid()))
    EXPECT_FALSE(IsWindowVisible(w) && wintest::WindowText(w) == kTitle) << "second dialog shown";

  // Posted, so the test does not depend on the box answering; the wait below detects the end.
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(second.Wait(kWait)) << "the second launcher did not end";

  // The first one is untouched and still works.
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(wintest::WindowText(dlg), kTitle);
  PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(first.Wait(kWait));
}

// Follows one slot through a start, a refused second click, a restart and the end of the launcher.
TEST_F(InstallerTest, SetupRunsOnceAtATimeAndAgainAfterItEnded) {
  MakeFilesFolder();
  Process p;
  HWND dlg = StartLauncher(p);
  ASSERT_NE(dlg, nullptr);

  Click(dlg, IDC_USBD_INSTALL);
  ASSERT_TRUE(WaitForStarts(1));
  EXPECT_EQ(CountStarts("InstUsbDrv.exe"), 1u);

  // A second click while it runs starts nothing.
  Click(dlg, IDC_USBD_INSTALL);
  // That nothing happens cannot be waited for, so a wrongly started setup gets 1.5 seconds to
  // reach the log.
  Sleep(1500);
  EXPECT_EQ(CountStarts("InstUsbDrv.exe"), 1u);

  // After it has ended, a click starts it again.
  ASSERT_TRUE(StopSetup(Starts()[0].pid));
  Click(dlg, IDC_USBD_INSTALL);
  ASSERT_TRUE(WaitForStarts(2));
  EXPECT_EQ(CountStarts("InstUsbDrv.exe"), 2u);

  // The launcher ends; the setup it started goes on.
  DWORD setupPid = Starts()[1].pid;
  PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(p.Wait(kWait));
  HANDLE setup = OpenProcess(SYNCHRONIZE, FALSE, setupPid);
  ASSERT_NE(setup, nullptr);
  // A zero timeout only asks for the state: WAIT_TIMEOUT means still running. The handle alone
  // would not prove that, as an ended process can still be opened while others hold handles to it.
  EXPECT_EQ(WaitForSingleObject(setup, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(setup);
}

// Starts the three setups one after another without stopping any, so a running one must not block
// the others.
TEST_F(InstallerTest, TheThreeSlotsAreIndependent) {
  MakeFilesFolder();
  Process p;
  HWND dlg = StartLauncher(p);
  ASSERT_NE(dlg, nullptr);

  Click(dlg, IDC_USBD_INSTALL);
  ASSERT_TRUE(WaitForStarts(1));
  Click(dlg, IDC_BT_INSTVTM);
  ASSERT_TRUE(WaitForStarts(2));
  Click(dlg, IDC_BT_INSTZENC);
  ASSERT_TRUE(WaitForStarts(3));
  EXPECT_EQ(CountStarts("InstUsbDrv.exe"), 1u);
  EXPECT_EQ(CountStarts("InstVtManger.exe"), 1u);
  EXPECT_EQ(CountStarts("InstZephraEnc.exe"), 1u);

  // Each runs: clicking any of them again starts nothing.
  Click(dlg, IDC_USBD_INSTALL);
  Click(dlg, IDC_BT_INSTVTM);
  Click(dlg, IDC_BT_INSTZENC);
  Sleep(1500);
  // The total over all programs shows a repeat start of any of the three.
  EXPECT_EQ(Starts().size(), 3u);
  PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(p.Wait(kWait));
}

// MakeFilesFolder is left out on purpose, so each click finds no program to start.
TEST_F(InstallerTest, WithoutFilesFolderNothingStartsAndNothingShows) {
  Process p;
  HWND dlg = StartLauncher(p);
  ASSERT_NE(dlg, nullptr);
  for (int id : {IDC_USBD_INSTALL, IDC_BT_INSTVTM, IDC_BT_INSTZENC}) {
    Click(dlg, id);
    // The second click covers a slot whose first start has already failed.
    Click(dlg, id);
  }
  Sleep(1000);
  EXPECT_TRUE(Starts().empty());
  int visible = 0;
  // A message box would be a further visible top-level window and raise the count to 2.
  for (HWND w : wintest::TopWindows(p.pid())) visible += IsWindowVisible(w) ? 1 : 0;
  EXPECT_EQ(visible, 1) << "only the dialog: no message box";
  EXPECT_TRUE(p.Running());
  PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(p.Wait(kWait));
}

TEST_F(InstallerTest, EnterRightAfterOpeningEndsTheLauncher) {
  // With the setups in place, an Enter that reached an install button would show up in the log.
  MakeFilesFolder();
  Process p;
  HWND dlg = StartLauncher(p);
  ASSERT_NE(dlg, nullptr);

  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        // The focus can still be null just after the dialog appears, so the wait needs both a
        // successful call and a focus window. info keeps the values of the last poll for the
        // checks below.
        return GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info) && info.hwndFocus;
      },
      kWait));
  ASSERT_EQ(GetDlgCtrlID(info.hwndFocus), IDCANCEL) << "Cancel has the focus";

  // Posted to the focused button, so that the key passes through the launcher's own message loop,
  // where dialog keys are handled. Both values carry repeat count 1 and scan code 0x1C; the
  // release also sets the top two bits, for a key that was down and is going up.
  PostMessageA(info.hwndFocus, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageA(info.hwndFocus, WM_KEYUP, VK_RETURN, 0xC01C0001);
  EXPECT_TRUE(p.Wait(kWait)) << "Enter did not end the launcher";
  EXPECT_TRUE(Starts().empty());
}

}  // namespace
