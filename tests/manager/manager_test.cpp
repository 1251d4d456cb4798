// Manager.exe as a whole program: started as a real process and driven from
// outside with the window driver, as a user would (buttons, mouse, keys, the
// system menu, the window frame).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fw/handles.h"
#include "manager/res/resource.h"
#include "tests/support/driverkey.h"
#include "tests/support/soundcard.h"
#include "tests/support/micsim_process.h"
#include "tests/support/store.h"
#include "tests/support/tones.h"
#include "tests/support/wintest.h"

using wintest::Process;

namespace {

const char kTitleBackground[] = "VT-MANAGER  >  BACKGROUND IMAGE";
const char kTitleRecord[] = "VT-MANAGER  >  RECORD";
const DWORD kWait = 20000;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

struct Rect {
  long x = 0, y = 0, w = 0, h = 0;
};

// Runs the window driver; its standard output without the trailing line
// break, and everything it printed for messages.
struct Driven {
  DWORD code = 99;
  std::string out;
  std::string all;
};
Driven Drive(const std::string& args) {
  wintest::RunResult r;
  Driven d;
  if (!wintest::RunCapture(wintest::ExeDir() + "windriver.exe", args, &r, 90000)) return d;
  d.code = r.exitCode;
  d.out = r.out;
  d.all = r.output;
  while (!d.out.empty() && (d.out.back() == '\n' || d.out.back() == '\r')) d.out.pop_back();
  return d;
}

Rect ParseRect(const std::string& text) {
  Rect r;
  std::istringstream in(text);
  in >> r.x >> r.y >> r.w >> r.h;
  return r;
}

std::string ScreenshotPath(const std::string& name) {
  std::string dir = wintest::FromUnixPath(VT_SCREENSHOT_DIR);
  std::string path = dir + "\\" + name + ".png";
  wintest::MakeFoldersFor(path);
  return path;
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string exe = wintest::ExeDir() + "Manager.exe";
    ASSERT_NE(GetFileAttributesA(exe.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(manager.Start(exe));
    pid = std::to_string(manager.pid());
  }
  // Waits for the main window; its handle goes to `main`.
  void FindMain() {
    Driven found = Drive("-t 30000 find " + Quote(MainSpec(kTitleBackground)));
    ASSERT_EQ(found.code, 0u) << "no main window titled \"" << kTitleBackground << "\"";
    main = found.out.substr(0, found.out.find('\n'));
  }
  void TearDown() override { manager.Kill(); }

  std::string MainSpec(const std::string& title) const {
    return "class=#32770,pid=" + pid + ",title=" + title;
  }
  std::string Text(const std::string& control = "") const {
    return Drive("text " + main + (control.empty() ? "" : " " + control)).out;
  }
  std::string Check(int id) const { return Drive("check " + main + " " + std::to_string(id)).out; }
  // Rectangle of a control relative to the main window's client area.
  Rect InClient(const std::string& control) const {
    Rect client = ParseRect(Drive("client " + main).out);
    Rect r = ParseRect(Drive("rect " + main + " " + control).out);
    r.x -= client.x;
    r.y -= client.y;
    return r;
  }
  Rect Client() const { return ParseRect(Drive("client " + main).out); }
  // The page: the dialog that is a child of the main window.
  std::string Page() const {
    Driven d = Drive("children " + main);
    std::istringstream in(d.out);
    std::string line;
    HWND mainWnd = reinterpret_cast<HWND>(std::stoull(main, nullptr, 16));
    while (std::getline(in, line)) {
      if (line.find("class=\"#32770\"") == std::string::npos) continue;
      std::string h = line.substr(0, line.find(' '));
      if (GetParent(reinterpret_cast<HWND>(std::stoull(h, nullptr, 16))) == mainWnd) return h;
    }
    return "";
  }
  void WaitForSplashGone() {
    ASSERT_EQ(Drive("-t 15000 gone class=SplashScreenExClass,visible=0,pid=" + pid).code, 0u);
  }
  void Screenshot(const std::string& window, const std::string& name) {
    EXPECT_EQ(Drive("screenshot " + window + " " + Quote(ScreenshotPath(name))).code, 0u) << name;
  }
  // Without a window manager Wine draws no frames: the client area only.
  void ScreenshotClient(const std::string& window, const std::string& name) {
    EXPECT_EQ(Drive("screenshot-client " + window + " " + Quote(ScreenshotPath(name))).code, 0u)
        << name;
  }

  Process manager;
  std::string pid;
  std::string main;
};

TEST_F(ManagerTest, SplashIsTopmostCentredAndGoesAway) {
  // The splash lives about 2.7 s from the main window's start: look at once.
  std::string query = "class=SplashScreenExClass,pid=" + pid;
  Driven found = Drive("-t 30000 find " + query);
  ASSERT_EQ(found.code, 0u) << "no splash seen";
  DWORD seen = GetTickCount();
  Driven info = Drive("info " + found.out);
  EXPECT_NE(info.out.find("topmost=1"), std::string::npos) << info.out;
  size_t at = info.out.find("rect=");
  ASSERT_NE(at, std::string::npos) << info.out;
  Rect r = ParseRect(info.out.substr(at + 5));
  EXPECT_EQ(r.w, 400);
  EXPECT_EQ(r.h, 200);
  EXPECT_EQ(r.x, (GetSystemMetrics(SM_CXSCREEN) - 400) / 2);
  EXPECT_EQ(r.y, (GetSystemMetrics(SM_CYSCREEN) - 200) / 2);
  Screenshot("screen", "manager-splash");

  WaitForSplashGone();
  EXPECT_LT(GetTickCount() - seen, 8000u);
  EXPECT_EQ(Drive("-t 0 find visible=0," + query).code, 1u) << "the splash window still exists";
  FindMain();
}

TEST_F(ManagerTest, PageSelectorsSwitchPagesAndTitles) {
  FindMain();
  EXPECT_EQ(Text(), kTitleBackground);
  EXPECT_EQ(Check(IDC_BACKGROUND_IMAGE), "1");
  EXPECT_EQ(Check(IDC_RECORD), "0");
  std::string firstPage = Page();
  ASSERT_FALSE(firstPage.empty()) << "no page";
  EXPECT_EQ(Drive("-t 0 find " + Quote("class=#32770,pid=" + pid + ",title=")).code, 1u)
      << "no other window";
  // The buttons take the size of their pictures.
  for (int id : {IDC_EXIT, IDC_BACKGROUND_IMAGE, IDC_RECORD}) {
    Rect b = InClient(std::to_string(id));
    EXPECT_EQ(b.w, 177) << id;
    EXPECT_EQ(b.h, 37) << id;
  }

  WaitForSplashGone();
  ScreenshotClient(main, "manager-background");

  // Clicking the checked selector again keeps the page.
  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_BACKGROUND_IMAGE)).code, 0u);
  EXPECT_EQ(Check(IDC_BACKGROUND_IMAGE), "1");
  EXPECT_EQ(Page(), firstPage);

  // RECORD with the real mouse.
  ASSERT_EQ(Drive("mouse " + main + " " + std::to_string(IDC_RECORD)).code, 0u);
  EXPECT_EQ(Drive("wait-text " + main + " " + Quote(kTitleRecord)).code, 0u) << Text();
  EXPECT_EQ(Check(IDC_RECORD), "1");
  EXPECT_EQ(Check(IDC_BACKGROUND_IMAGE), "0");
  std::string recordPage = Page();
  EXPECT_FALSE(recordPage.empty());
  EXPECT_NE(recordPage, firstPage);
  ScreenshotClient(main, "manager-record");

  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_BACKGROUND_IMAGE)).code, 0u);
  EXPECT_EQ(Drive("wait-text " + main + " " + Quote(kTitleBackground)).code, 0u) << Text();
  EXPECT_EQ(Check(IDC_BACKGROUND_IMAGE), "1");
  EXPECT_EQ(Check(IDC_RECORD), "0");
  std::string again = Page();
  EXPECT_FALSE(again.empty());
  EXPECT_NE(again, recordPage);
}

TEST_F(ManagerTest, AboutBoxFromSystemMenuClosesOnClick) {
  FindMain();
  WaitForSplashGone();
  ASSERT_EQ(Drive("syscommand " + main + " " + std::to_string(IDM_ABOUTBOX)).code, 0u);
  std::string query = Quote("class=#32770,pid=" + pid + ",title=");
  Driven about = Drive("find " + query);
  ASSERT_EQ(about.code, 0u) << "no about box";
  Rect r = ParseRect(Drive("rect " + about.out).out);
  EXPECT_EQ(r.w, 450);
  EXPECT_EQ(r.h, 123);
  Screenshot(about.out, "manager-about");

  // A left click anywhere on its shape closes it.
  ASSERT_EQ(Drive("mouse " + about.out + " at=300,100").code, 0u);
  EXPECT_EQ(Drive("gone " + query).code, 0u) << "the about box is still open";
  EXPECT_EQ(Text(), kTitleBackground);
}

TEST_F(ManagerTest, ResizingMovesExitAndPageButNotBelowStartSize) {
  FindMain();
  WaitForSplashGone();
  Rect start = ParseRect(Drive("rect " + main).out);
  Rect client = Client();
  Rect exit = InClient(std::to_string(IDC_EXIT));
  long exitRight = client.w - (exit.x + exit.w);
  Rect record = InClient(std::to_string(IDC_RECORD));

  auto checkLayout = [&](const char* when) {
    Rect c = Client();
    Rect e = InClient(std::to_string(IDC_EXIT));
    EXPECT_EQ(c.w - (e.x + e.w), exitRight) << when;
    EXPECT_EQ(e.y, exit.y) << when;
    Rect rec = InClient(std::to_string(IDC_RECORD));
    EXPECT_EQ(rec.x, record.x) << when;
    EXPECT_EQ(rec.y, record.y) << when;
    Rect p = InClient(Page());
    EXPECT_EQ(p.x, 0) << when;
    EXPECT_EQ(p.y, 50) << when;
    EXPECT_EQ(p.w, c.w) << when;
    EXPECT_EQ(p.h, c.h - 60) << when;
  };
  checkLayout("at start");

  // Drag the size grip (the client area's bottom-right corner) outwards, as
  // a user does; then inwards past the start size, where it stops.
  auto dragGrip = [&](const Rect& from, long dx, long dy) {
    long x = from.w - 10, y = from.h - 10;
    return Drive("drag " + main + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                 std::to_string(x + dx) + "," + std::to_string(y + dy))
        .code;
  };
  // The window follows the drag when its thread gets to the input: on a
  // busy machine that can be after the driver has let go.
  auto sizeAfterDrag = [&](const Rect& before) {
    Rect now;
    wintest::WaitUntil(
        [&] {
          now = ParseRect(Drive("rect " + main).out);
          return now.w != before.w || now.h != before.h;
        },
        10000);
    return now;
  };
  ASSERT_EQ(dragGrip(start, 120, 80), 0u);
  Rect bigger = sizeAfterDrag(start);
  EXPECT_GT(bigger.w, start.w);
  EXPECT_GT(bigger.h, start.h);
  checkLayout("larger");
  ScreenshotClient(main, "manager-larger");

  ASSERT_EQ(dragGrip(bigger, -400, -300), 0u);
  Rect smallest = sizeAfterDrag(bigger);
  EXPECT_EQ(smallest.w, start.w);
  EXPECT_EQ(smallest.h, start.h);
  checkLayout("back at the smallest size");

  // Minimised and restored, the page comes back at its place.
  ASSERT_EQ(Drive("show " + main + " min").code, 0u);
  ASSERT_EQ(Drive("show " + main + " restore").code, 0u);
  EXPECT_TRUE(wintest::WaitUntil(
      [&] {
        Rect p = InClient(Page()), c = Client();
        return p.y == 50 && p.w == c.w && p.h == c.h - 60;
      },
      10000));
  checkLayout("restored");
}

// The ways a user ends the program while nothing runs: all end it with 0.
TEST_F(ManagerTest, ExitCloseAndEscapeEndTheProgram) {
  FindMain();
  struct Way {
    const char* name;
    std::string args;
  };
  WaitForSplashGone();
  const Way ways[] = {
      {"EXIT clicked", "mouse %s " + std::to_string(IDC_EXIT)},
      {"close command", "close %s"},
      {"Escape", "keys %s ESC"},
  };
  for (const Way& way : ways) {
    if (!manager.Running()) {
      SetUp();
      FindMain();
      WaitForSplashGone();
    }
    std::string args = way.args;
    args.replace(args.find("%s"), 2, main);
    ASSERT_EQ(Drive(args).code, 0u) << way.name;
    EXPECT_TRUE(manager.Wait(kWait)) << way.name << " did not end the program";
    EXPECT_EQ(manager.ExitCode(), 0u) << way.name;
  }
}

// The window driver answers 1 where a user could not have acted: a missing
// control or window, a disabled control, a window disabled under a modal
// one; and 0 where they could. (-t: how long it waits for a chance.)
TEST_F(ManagerTest, WindowDriverFailsWhereAUserCouldNotAct) {
  FindMain();
  WaitForSplashGone();
  const std::string exit = std::to_string(IDC_EXIT), record = std::to_string(IDC_RECORD);
  const std::string none = Quote("class=#32770,pid=" + pid + ",title=no such window");
  auto refused = [&](const std::vector<std::string>& tries, const char* what) {
    for (const std::string& t : tries) {
      Driven d = Drive("-t 500 " + t);
      EXPECT_EQ(d.code, 1u) << what << ": " << t << "\n" << d.all;
    }
  };
  refused({"click " + main + " 4242", "post-click " + main + " 4242", "mouse " + main + " 4242",
           "chars " + main + " 4242 x", "keys " + none + " ESC", "show " + none + " min",
           "drag " + none + " 10,10 20,20"},
          "missing");

  // EXIT disabled: no click reaches it.
  HWND mainWnd = reinterpret_cast<HWND>(std::stoull(main, nullptr, 16));
  HWND exitButton = GetDlgItem(mainWnd, IDC_EXIT);
  ASSERT_NE(exitButton, nullptr);
  EnableWindow(exitButton, FALSE);
  refused({"click " + main + " " + exit, "post-click " + main + " " + exit,
           "mouse " + main + " " + exit},
          "disabled control");

  // The about box is modal: the main window is disabled under it.
  ASSERT_EQ(Drive("syscommand " + main + " " + std::to_string(IDM_ABOUTBOX)).code, 0u);
  std::string aboutQuery = Quote("class=#32770,pid=" + pid + ",title=");
  Driven about = Drive("find " + aboutQuery);
  ASSERT_EQ(about.code, 0u) << "no about box";
  refused({"click " + main + " " + record, "mouse " + main + " " + record, "keys " + main + " ESC",
           "drag " + main + " 20,20 60,60"},
          "under a modal window");
  EXPECT_EQ(Text(), kTitleBackground) << "RECORD was clicked";
  ASSERT_EQ(Drive("mouse " + about.out + " at=300,100").code, 0u);
  ASSERT_EQ(Drive("gone " + aboutQuery).code, 0u);

  // Enabled again, EXIT ends the program: nothing above got through.
  EnableWindow(exitButton, TRUE);
  ASSERT_EQ(Drive("mouse " + main + " " + exit).code, 0u);
  // Waited for while the test holds the process: its code.
  Driven waited = Drive("wait-exit " + pid);
  EXPECT_EQ(waited.code, 0u) << waited.all;
  EXPECT_EQ(waited.out, "0");

  // A process that has ended and that nothing holds cannot be told from a
  // wrong id: no exit code, and 1.
  Driven started = Drive("start " + Quote(wintest::ExeDir() + "windriver.exe") + " help");
  ASSERT_EQ(started.code, 0u) << started.all;
  DWORD gonePid = std::stoul(started.out);
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, gonePid);
        if (h) CloseHandle(h);
        return h == nullptr;
      },
      kWait));
  Driven late = Drive("wait-exit " + std::to_string(gonePid));
  EXPECT_EQ(late.code, 1u) << late.all;
  EXPECT_EQ(late.out, "");
}

}  // namespace

namespace {

// --- the recordings page, against micsim ---------------------------------------

// The rows LIST shows for the test store: unchecked, number, title.
const char kRows[] = "0\t 00001\tFirst Song\n0\t 00002\tSecond Song";

// Manager.exe on the recordings page with micsim (the test store) and the
// driver's version in the registry. micsim holds the list command and every
// read while the gate is closed (Hold), so that a job stays under way for as
// long as a test needs; the gate is open unless a test closes it.
class ManagerRecordTest : public ManagerTest {
 protected:
  void SetUp() override {
    static int counter = 0;
    gateName = "vt-manager-test-gate-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++counter);
    gate.reset(CreateEventA(nullptr, TRUE, TRUE, gateName.c_str()));
    ASSERT_TRUE(gate);
    SetDriver(3);
    sim = std::make_unique<testsim::Micsim>(store.dir.path(), "--hold " + gateName);
    ASSERT_TRUE(sim->ready);
    ManagerTest::SetUp();
    if (HasFatalFailure()) return;
    FindMain();
    if (HasFatalFailure()) return;
    WaitForSplashGone();
    Driven click = Drive("click " + main + " " + std::to_string(IDC_RECORD));
    ASSERT_EQ(click.code, 0u) << click.all;
    ASSERT_EQ(Drive("wait-text " + main + " " + Quote(kTitleRecord)).code, 0u);
  }
  void TearDown() override {
    Release();
    ManagerTest::TearDown();
    sim.reset();
    SetDriver(0);
  }
  void Hold() { ResetEvent(gate.get()); }
  void Release() { SetEvent(gate.get()); }
  static void SetDriver(DWORD version) {
    driverkey::Clear();
    if (version) driverkey::Set("KELVORA_USB_DRIVER_VER", version);
  }
  // The driver's console output has CR LF line ends.
  static std::string NoCR(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
  }
  std::string Rows() const {
    return NoCR(Drive("rows " + main + " " + std::to_string(IDC_REC_LIST)).out);
  }
  std::string Status() const { return Text(std::to_string(IDC_REC_STATUS)); }
  bool WaitStatus(const std::string& text) const {
    return Drive("-t 30000 wait-text " + main + " " + std::to_string(IDC_REC_STATUS) + " " +
                 Quote(text))
               .code == 0;
  }
  // A dialog of the Manager other than the main window (message box, picker)
  // titled `title`, and when `text` is given, showing that message.
  std::string OtherDialog(const std::string& title, const std::string& text = "") const {
    std::string found;
    wintest::WaitUntil(
        [&] {
          Driven d = Drive("-t 0 find " + Quote("class=#32770,pid=" + pid + ",title=" + title));
          std::istringstream in(NoCR(d.out));
          std::string h;
          while (std::getline(in, h))
            if (!h.empty() && h != main &&
                (text.empty() || Drive("text " + h + " 65535").out == text)) {
              found = h;
              return true;
            }
          return false;
        },
        60000);
    return found;
  }
  bool WaitFor(const std::function<bool()>& done, DWORD ms) { return wintest::WaitUntil(done, ms); }
  // LIST clicked, and the device's two recordings shown. A failure says what
  // the page shows instead: its rows, its status and any message box.
  void ListTwoRows() {
    ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_REC_LISTBTN)).code, 0u);
    if (WaitFor([&] { return Rows() == kRows; }, 20000)) return;
    Driven rows = Drive("rows " + main + " " + std::to_string(IDC_REC_LIST));
    std::string boxes;
    std::istringstream in(NoCR(Drive("-t 0 find " + Quote("class=#32770,pid=" + pid)).out));
    for (std::string h; std::getline(in, h);)
      if (!h.empty() && h != main) boxes += " [" + Drive("text " + h + " 65535").out + "]";
    FAIL() << "no rows after LIST: rows [" << NoCR(rows.out) << "] (driver exit " << rows.code
           << "), status [" << Status() << "], message boxes:" << (boxes.empty() ? " none" : boxes);
  }
  // SAVE of the checked rows into `out`, through the picker; returns when
  // the save has begun (its first "Reading").
  void StartSave(const std::string& firstTitle) {
    ASSERT_EQ(Drive("post-click " + main + " " + std::to_string(IDC_REC_SAVE)).code, 0u);
    std::string picker = OtherDialog("Please select folder.");
    ASSERT_FALSE(picker.empty()) << "no folder picker";
    Driven selected = Drive("-t 30000 browse-select " + picker + " " + Quote(out.path()));
    ASSERT_EQ(selected.code, 0u) << selected.all;
    ASSERT_EQ(Drive("post-click " + picker + " 1").code, 0u);
    ASSERT_TRUE(WaitStatus("  Reading  [ " + firstTitle + " ]")) << Status();
  }
  // Returns once the Manager's window thread has handled everything sent to
  // it so far, input included: a right click on the list is input, handled
  // after what came before it, and shows the list's menu; Escape closes it.
  void Settle() {
    std::string menu = "class=#32768,pid=" + pid;
    ASSERT_EQ(Drive("mouse " + main + " " + std::to_string(IDC_REC_LIST) + " button=right").code,
              0u);
    ASSERT_EQ(Drive("find " + menu).code, 0u) << "no menu: the window does not take input";
    ASSERT_EQ(Drive("keys " + main + " ESC").code, 0u);
    ASSERT_EQ(Drive("gone " + menu).code, 0u);
  }

  teststore::Store store;
  testpaths::TempFolder out{"manager-rec", testpaths::Place::kDriveRoot};  // picked in the picker
  std::string gateName;
  fw::UniqueHandle gate;
  std::unique_ptr<testsim::Micsim> sim;
};

TEST_F(ManagerRecordTest, ListSaveAndPlayAsAUserWould) {
  std::string list = std::to_string(IDC_REC_LIST);
  ListTwoRows();
  if (HasFatalFailure()) return;

  // The selected row's details within a second.
  ASSERT_EQ(Drive("select-row " + main + " " + list + " 1").code, 0u);
  const std::string mp2 =
      "\n Song Number : 00002 \n\n Title : Second Song \n\n Nation : 1 \n\n Year : ____ \n\n"
      " Quality : 2 \n\n Slot Number : 1 \n\n File Name : REC00002.MP2";
  EXPECT_TRUE(WaitFor([&] { return NoCR(Text(std::to_string(IDC_REC_INFO))) == mp2; }, 3000))
      << Text(std::to_string(IDC_REC_INFO));

  // Select All from the list's menu command, then SAVE into a folder; the
  // first read waits at the gate for a picture of the save under way.
  ASSERT_EQ(Drive("command " + main + " 32772").code, 0u);
  EXPECT_TRUE(WaitFor([&] { return Rows().find("0\t") == std::string::npos; }, 5000)) << Rows();
  Hold();
  StartSave("First Song");
  Screenshot(main, "manager-record-saving");
  Release();
  std::string box = OtherDialog(kTitleRecord, "complete.");
  ASSERT_FALSE(box.empty()) << "no message";
  EXPECT_EQ(Status(), "  ") << "the page is idle again by the time the message shows";
  // PLAY at once after "complete." is taken (nothing is checked: it says so).
  ASSERT_EQ(Drive("post-click " + box + " 1").code, 0u);
  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_REC_PLAY)).code, 0u);
  std::string nothing = OtherDialog(kTitleRecord, "not selected rec data");
  ASSERT_FALSE(nothing.empty()) << "PLAY right after \"complete.\" was ignored";
  ASSERT_EQ(Drive("post-click " + nothing + " 1").code, 0u);
  EXPECT_EQ(Rows(), kRows) << "saved rows unchecked";
  EXPECT_EQ(teststore::ReadAll(out / "REC00002.MP2"),
            teststore::Bytes(store.mp2.begin(), store.mp2.end() - 512));
  EXPECT_TRUE(std::filesystem::exists(out / "REC00001.WAV"));

  // PLAY the first: the clock runs; PLAY again stops.
  ASSERT_EQ(Drive("check-row " + main + " " + list + " 0 1").code, 0u);
  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_REC_PLAY)).code, 0u);
  EXPECT_TRUE(WaitStatus("  Playing  [ First Song ]    [ 00:02 ]")) << Status();
  Screenshot(main, "manager-record-playing");
  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_REC_PLAY)).code, 0u);
  EXPECT_TRUE(WaitStatus("  "));

  // Idle again: EXIT ends the program.
  ASSERT_EQ(Drive("post-click " + main + " " + std::to_string(IDC_EXIT)).code, 0u);
  EXPECT_TRUE(manager.Wait(kWait));
  EXPECT_EQ(manager.ExitCode(), 0u);
}

// While a SAVE or a PLAY reads from the device, the page is busy: EXIT, the
// other page, the title bar's close and Escape are all refused, with the
// window enabled and taking input. Idle, Enter in the list does not end the
// program either, and the close does.
TEST_F(ManagerRecordTest, BusyPageRefusesExitSwitchCloseAndEscape) {
  ListTwoRows();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Drive("mouse " + main + " " + std::to_string(IDC_REC_LIST)).code, 0u);
  ASSERT_EQ(Drive("keys " + main + " ENTER").code, 0u);
  Settle();
  ASSERT_TRUE(manager.Running()) << "Enter in the list ended the program";

  auto refusals = [&](const char* during) {
    SCOPED_TRACE(during);
    ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_EXIT)).code, 0u);
    ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_BACKGROUND_IMAGE)).code, 0u);
    ASSERT_EQ(Drive("syscommand " + main + " " + std::to_string(SC_CLOSE)).code, 0u);
    ASSERT_EQ(Drive("keys " + main + " ESC").code, 0u);
    Settle();
    EXPECT_TRUE(manager.Running());
    EXPECT_EQ(Text(), kTitleRecord);
    EXPECT_EQ(Check(IDC_RECORD), "1");
    EXPECT_EQ(Check(IDC_BACKGROUND_IMAGE), "0");
  };
  ASSERT_EQ(Drive("command " + main + " 32772").code, 0u);  // Select All
  Hold();
  StartSave("First Song");
  refusals("SAVE");
  Release();
  // The save goes on to its end: nothing above ended the program or the page.
  std::string box = OtherDialog(kTitleRecord, "complete.");
  ASSERT_FALSE(box.empty()) << "the save did not complete";
  ASSERT_EQ(Drive("post-click " + box + " 1").code, 0u);

  ASSERT_EQ(Drive("check-row " + main + " " + std::to_string(IDC_REC_LIST) + " 0 1").code, 0u);
  Hold();
  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_REC_PLAY)).code, 0u);
  ASSERT_TRUE(WaitStatus("  Reading  [ First Song ]")) << Status();
  refusals("PLAY");
  Release();
  EXPECT_TRUE(WaitStatus("  Playing  [ First Song ]    [ 00:01 ]")) << Status();
  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_REC_PLAY)).code, 0u);  // stop
  EXPECT_TRUE(WaitStatus("  "));

  ASSERT_EQ(Drive("syscommand " + main + " " + std::to_string(SC_CLOSE)).code, 0u);
  EXPECT_TRUE(manager.Wait(kWait)) << "idle, the close ends the program";
  EXPECT_EQ(manager.ExitCode(), 0u);
}

// A LIST leaves the page idle: the close is taken while the device has not
// answered yet, and the program ends once the job has.
TEST_F(ManagerRecordTest, ClosingDuringAListWaitsForTheJobAndEndsCleanly) {
  ListTwoRows();
  if (HasFatalFailure()) return;
  Hold();
  ASSERT_EQ(Drive("click " + main + " " + std::to_string(IDC_REC_LISTBTN)).code, 0u);
  ASSERT_TRUE(WaitFor([&] { return Rows().empty(); }, 20000)) << "the second LIST has not begun";
  ASSERT_EQ(Drive("syscommand " + main + " " + std::to_string(SC_CLOSE)).code, 0u);
  ASSERT_EQ(Drive("gone " + Quote(MainSpec(kTitleRecord))).code, 0u) << "the close was not taken";
  Release();
  EXPECT_TRUE(manager.Wait(kWait)) << "the program did not end";
  EXPECT_EQ(manager.ExitCode(), 0u);
}

// --- what the recordings page plays, heard from the sound card ----------------

// The recordings hold ladders of tones (500, 700, ... 1500 Hz, one a second):
// what the sound card played then says whether a recording was heard from
// its start, in order, at the right speed and level, and when it stopped.
const std::vector<double> kLadder = {500, 700, 900, 1100, 1300, 1500};

// The ladder's level in ffmpeg's decoding of the same recording (16-bit, its
// channels alike): what the listener should hear.
double LadderLevel(const std::string& fixture, double rate, int channels) {
  teststore::Bytes raw = teststore::ReadAll(testpaths::Fixture(fixture));
  std::vector<float> mono;
  for (size_t i = 0; i + 2 * channels <= raw.size(); i += 2 * channels)
    mono.push_back(float(int16_t(raw[i] | raw[i + 1] << 8)) / 32768.0f);
  std::vector<tones::Step> steps = tones::HeardSteps(mono, rate, kLadder);
  return steps.empty() ? 0 : steps[steps.size() / 2].amplitude;
}

class ManagerSoundTest : public ManagerRecordTest {
 protected:
  void SetUp() override {
    if (!soundcard::ServerAvailable())
      GTEST_SKIP() << "no sound server to listen to: run it under ctest-win.sh (make test-win)";
    teststore::WriteAll(
        store.dir / "mtd1" + testpaths::kSep + "REC00001.ADP",
        FrameAdpRecording(teststore::ReadAll(testpaths::Fixture("audio/ladder.adpcm"))));
    teststore::WriteAll(
        store.dir / "mtd2" + testpaths::kSep + "rec00002.mp2",
        FrameMp2Recording(teststore::ReadAll(testpaths::Fixture("audio/ladder-44100-2.mp2"))));
    ManagerRecordTest::SetUp();
    if (HasFatalFailure()) return;
    ListTwoRows();
  }
  // The click the window driver sends, sent from here: it has been handled
  // when SendMessage returns, so the recording's clock read just before it
  // says when it happened (the driver would add its own start to the time).
  double ClickNow(soundcard::Recording& rec, int id) {
    HWND button = wintest::FindControl(reinterpret_cast<HWND>(std::stoull(main, nullptr, 16)), id);
    EXPECT_NE(button, nullptr) << id;
    double at = rec.Seconds();
    DWORD_PTR r = 0;
    SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, 3000, &r);
    return at;
  }
  bool WaitPlaying(const std::string& title, int seconds) {
    char clock[16];
    std::snprintf(clock, sizeof clock, "[ %02d:%02d ]", seconds / 60, seconds % 60);
    return WaitStatus("  Playing  [ " + title + " ]    " + clock);
  }
  // Kept beside the screenshots, to listen to or to look at.
  void Keep(const soundcard::Recording& rec, const std::string& name) {
    std::string path = wintest::FromUnixPath(VT_SCREENSHOT_DIR) + "\\" + name + ".wav";
    wintest::MakeFoldersFor(path);
    rec.Save(unixrun::Widen(path));
  }
  // The steps heard between `from` and `to` seconds of the recording.
  static std::vector<tones::Step> Between(const std::vector<tones::Step>& steps, double from,
                                          double to) {
    std::vector<tones::Step> found;
    for (const tones::Step& s : steps)
      if (s.start >= from && s.start < to) found.push_back(s);
    return found;
  }
  // A recording heard from its first tone, one step a second (within 5 %),
  // at `level` (within 3 dB); `full` the steps heard whole.
  static void ExpectLadder(const std::vector<tones::Step>& steps, size_t full, double level) {
    ASSERT_GE(steps.size(), full) << tones::Describe(steps);
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].tone, int(i)) << tones::Describe(steps);
      EXPECT_NEAR(tones::Decibels(steps[i].amplitude / level), 0, 3)
          << i << ": " << tones::Describe(steps);
    }
    for (size_t i = 0; i + 1 < full; ++i)
      EXPECT_NEAR(tones::Sounding(steps[i]), 1.0, 0.15) << i << ": " << tones::Describe(steps);
    EXPECT_NEAR(tones::MeanSounding(steps, 0, full - 1), 1.0, 0.05) << tones::Describe(steps);
  }
};

TEST_F(ManagerSoundTest, PlayIsHeardFromItsStartInOrderAndPlayAgainSilencesIt) {
  double level = LadderLevel("audio/ladder.ref.s16", 32000, 1);
  ASSERT_GT(level, 0.2);
  ASSERT_EQ(Drive("check-row " + main + " " + std::to_string(IDC_REC_LIST) + " 0 1").code, 0u);
  soundcard::Recording rec;
  ASSERT_TRUE(rec.Start()) << "parec does not record";
  double clicked = ClickNow(rec, IDC_REC_PLAY);
  ASSERT_TRUE(WaitPlaying("First Song", 3)) << Status();
  Sleep(700);
  double stopped = ClickNow(rec, IDC_REC_PLAY);
  EXPECT_TRUE(WaitStatus("  "));
  Sleep(1000);
  std::vector<float> heard = rec.Stop();
  Keep(rec, "manager-play-adp");

  std::vector<tones::Step> steps = tones::HeardSteps(heard, soundcard::kRate, kLadder);
  ExpectLadder(Between(steps, clicked, stopped + 0.3), 3, level);
  EXPECT_GT(steps.front().start, clicked) << tones::Describe(steps);
  // Silent within 300 ms of the second click.
  EXPECT_LT(tones::LastSound(heard, soundcard::kRate), stopped + 0.3) << tones::Describe(steps);
}

TEST_F(ManagerSoundTest, NextPlaysTheNextFromItsStartAndNothingIsHeardOnceStopped) {
  double level = LadderLevel("audio/ladder-44100-2.ref.s16", 44100, 2);
  ASSERT_GT(level, 0.2);
  ASSERT_EQ(Drive("command " + main + " 32772").code, 0u);  // Select All
  soundcard::Recording rec;
  ASSERT_TRUE(rec.Start()) << "parec does not record";
  ClickNow(rec, IDC_REC_PLAY);
  ASSERT_TRUE(WaitPlaying("First Song", 2)) << Status();
  double next = ClickNow(rec, IDC_REC_NEXT);
  ASSERT_TRUE(WaitPlaying("Second Song", 3)) << Status();
  Sleep(500);
  double stopped = ClickNow(rec, IDC_REC_PLAY);
  EXPECT_TRUE(WaitStatus("  "));
  // Idle: EXIT ends the program, and the sound card stays silent.
  ASSERT_EQ(Drive("post-click " + main + " " + std::to_string(IDC_EXIT)).code, 0u);
  EXPECT_TRUE(manager.Wait(kWait));
  Sleep(1000);
  std::vector<float> heard = rec.Stop();
  Keep(rec, "manager-play-next");

  std::vector<tones::Step> steps = tones::HeardSteps(heard, soundcard::kRate, kLadder);
  // The first recording up to NEXT, and no more of it after 300 ms.
  std::vector<tones::Step> first = Between(steps, 0, next);
  ASSERT_GE(first.size(), 2u) << tones::Describe(steps);
  EXPECT_LT(first.back().end, next + 0.3) << tones::Describe(steps);
  // The second from its start, in order, at its level; silent once stopped.
  // (The first one's step cut by NEXT may still be heard a moment after it.)
  std::vector<tones::Step> second = Between(steps, next, stopped + 0.3);
  while (!second.empty() && second.front().tone != 0 && second.front().end < next + 0.3)
    second.erase(second.begin());
  ExpectLadder(second, 3, level);
  EXPECT_LT(tones::LastSound(heard, soundcard::kRate), stopped + 0.3) << tones::Describe(steps);
}

}  // namespace
