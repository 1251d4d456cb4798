// The real recordings page, hosted in a top-level window of this test, against
// the real micsim over named pipes and the real registry: the list and the
// information box, SAVE with the real folder picker, PLAY with the clock,
// NEXT and STOP, the work-state refusals, the driver check, the device watch,
// and the page going away while a slow LIST runs.
#include "manager/recordings/dlgrecord.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/trace.h"
#include "manager/recordings/audio.h"
#include "manager/recordings/workstate.h"
#include "manager/shell/showmessage.h"
#include "tests/support/driverkey.h"
#include "tests/support/micsim_process.h"
#include "tests/support/pagehost.h"
#include "tests/support/store.h"
#include "tests/support/wintest.h"

namespace {

namespace fs = std::filesystem;
using testsim::Micsim;
using teststore::Bytes;
using teststore::ReadAll;

const char kPickerTitle[] = "Please select folder.";

using pagehost::FindDialog;
using pagehost::Pump;
using pagehost::PumpUntil;
using pagehost::TakeMessage;

// The trace lines of the page and its jobs.
std::mutex g_traceLock;
std::vector<std::string> g_trace;
void RecordTrace(const char* line) {
  std::lock_guard<std::mutex> g(g_traceLock);
  g_trace.push_back(line);
}
int TraceCount(const std::string& line) {
  std::lock_guard<std::mutex> g(g_traceLock);
  return static_cast<int>(std::count(g_trace.begin(), g_trace.end(), line));
}

void SetDriver(const char* name, DWORD value) { ASSERT_TRUE(driverkey::Set(name, value)); }

class RecordPage : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::SetTraceSink(RecordTrace);
    driverkey::Clear();
    SetDriver("KELVORA_USB_DRIVER_VER", 3);
    g_nWorkState = WS_IDLE;
    // The test store, a 30-second ADP in partition 3, a second MP2 and a
    // record that is no recording.
    fs::create_directories(store.dir / "mtd3");
    teststore::WriteAll(store.dir / "mtd3" + testpaths::kSep + "REC00003.ADP",
                        FrameAdpRecording(Bytes(480000, 0x17)));
    teststore::WriteAll(store.dir / "mtd2" + testpaths::kSep + "rec00004.mp2", store.mp2);
    std::ofstream(store.dir / "records.tsv", std::ios::app)
        << "3\tThirty Seconds\t82\t3\t2011\t3\tREC00003.ADP\n"
        << "4\tFourth Song\t1\t2\t0\t2\trec00004.mp2\n"
        << "5\tNot A Song\t0\t0\t0\t1\tNOTES.TXT\n";
    host = pagehost::CreateHostWindow("VT-MANAGER  >  RECORD", 1000, 640);
    SetMessageOwner(host);
  }
  void TearDown() override {
    page.reset();
    SetMessageOwner(nullptr);
    DestroyWindow(host);
    driverkey::Clear();
    vt::SetTraceSink(nullptr);
  }
  void Open() {
    page = std::make_unique<CDlgRecord>();
    ASSERT_TRUE(page->CreatePage(host));
    Pump(100);
  }
  HWND Item(int id) const { return GetDlgItem(page->GetSafeHwnd(), id); }
  HWND ListView() const { return Item(1015); }
  int Rows() const { return ListView_GetItemCount(ListView()); }
  std::string Cell(int row, int column) const {
    char buf[256] = "";
    ListView_GetItemText(ListView(), row, column, buf, sizeof buf);
    return buf;
  }
  bool Checked(int row) const { return ListView_GetCheckState(ListView(), row) != 0; }
  void Check(int row, bool on) { ListView_SetCheckState(ListView(), row, on); }
  std::string Status() const { return wintest::WindowText(Item(1027)); }
  std::string Info() const { return wintest::WindowText(Item(1024)); }
  void Click(int id) { SendMessageA(Item(id), BM_CLICK, 0, 0); }
  void List(size_t rows = 5) {
    Click(1018);
    ASSERT_TRUE(PumpUntil(
        [&] { return Rows() == static_cast<int>(rows) && !page->Jobs().JobsRunning(); }, 20000));
  }
  bool PickFolder(const std::string& folder) { return pagehost::PickFolder(kPickerTitle, folder); }

  teststore::Store store;
  testpaths::TempFolder out{"page-out", testpaths::Place::kDriveRoot};  // picked in the picker
  HWND host = nullptr;
  std::unique_ptr<CDlgRecord> page;
};

TEST_F(RecordPage, ListFillsRowsAndTheInformationBoxFollowsTheSelection) {
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  Open();
  EXPECT_EQ(Status(), "   ");
  EXPECT_TRUE(IsWindowVisible(Item(1018)));
  List();
  EXPECT_EQ(Cell(0, 0), " 00001");
  EXPECT_EQ(Cell(0, 1), "First Song");
  EXPECT_EQ(Cell(4, 0), " 00005");
  EXPECT_EQ(g_nWorkState, WS_IDLE);

  auto select = [&](int row) {
    ListView_SetItemState(ListView(), row, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
  };
  const std::string adp30 =
      "\n Song Number : 00003 \n\n Title : Thirty Seconds \n\n Nation : 82 \n\n Year : 2011 \n\n"
      " Quality : 3 \n\n Time : 00:30 \n\n Slot Number : 3 \n\n File Name : REC00003.WAV";
  const std::string mp2 =
      "\n Song Number : 00002 \n\n Title : Second Song \n\n Nation : 1 \n\n Year : ____ \n\n"
      " Quality : 2 \n\n Slot Number : 1 \n\n File Name : REC00002.MP2";
  select(2);
  EXPECT_TRUE(PumpUntil([&] { return Info() == adp30; }, 3000)) << Info();
  select(1);
  EXPECT_TRUE(PumpUntil([&] { return Info() == mp2; }, 3000)) << Info();
  select(4);  // no recording: the box keeps what it shows
  Pump(1500);
  EXPECT_EQ(Info(), mp2);

  // Select All: none checked checks all; some checked unchecks all.
  page->OnSelectAll();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Checked(i));
  Check(0, false);
  page->OnSelectAll();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Checked(i));
}

TEST_F(RecordPage, SaveWritesWhatVtmtoolWritesAndListWaitsMeanwhile) {
  Micsim sim(store.dir.path(), "--slow-read 25");  // a save slow enough to be seen under way
  ASSERT_TRUE(sim.ready);
  Open();
  List();
  page->OnSelectAll();
  ListView_SetItemState(ListView(), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_TRUE(PumpUntil([&] { return Info().find("Second Song") != std::string::npos; }, 3000));
  Click(1017);
  HWND picker = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (picker = FindDialog(kPickerTitle)) != nullptr; }, 20000));
  EXPECT_EQ(g_nWorkState, WS_SAVING);
  Click(1018);  // LIST during SAVE: nothing
  Click(1017);  // nor a second SAVE
  ASSERT_TRUE(PickFolder(out.path()));
  // A picture of the save under way: the bar part-way, while the worker
  // goes on reading without waiting for it.
  bool shot = PumpUntil(
      [&] {
        LRESULT pos = SendMessageA(Item(1021), PBM_GETPOS, 0, 0);
        if (pos <= 0 || pos >= 100) return false;
        RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        wintest::SaveScreenshot("record-page-saving");
        return true;
      },
      10000);
  EXPECT_TRUE(shot);
  EXPECT_EQ(TakeMessage(),
            "complete.\n\n1 checked row(s) hold no ADP or MP2 recording: not saved, left checked.");
  EXPECT_TRUE(
      PumpUntil([&] { return g_nWorkState == WS_IDLE && !page->Jobs().JobsRunning(); }, 5000));
  EXPECT_EQ(Rows(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Checked(i)) << i;
  EXPECT_TRUE(Checked(4));
  EXPECT_EQ(Status(), "  ");
  EXPECT_EQ(SendMessageA(Item(1021), PBM_GETPOS, 0, 0), 0);

  page.reset();  // its link's pipes closed: vtmtool has micsim to itself
  testpaths::TempFolder ref("vtmtool-out");
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(wintest::ExeDir() + "vtmtool.exe",
                                  "save \"" + ref.path() + "\" 1 2 3 4", &r));
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  for (const char* name : {"REC00001.WAV", "REC00002.MP2", "REC00003.WAV", "REC00004.MP2"}) {
    EXPECT_FALSE(ReadAll(out / name).empty()) << name;
    EXPECT_EQ(ReadAll(out / name), ReadAll(ref / name)) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 4);
}

// A reading thread hands the bar its progress without waiting for this
// thread; when this thread gets to it, the bar shows the newest position,
// also after a later setting of its own.
TEST_F(RecordPage, ReadProgressDoesNotWaitForTheWindowAndTheNewestPositionWins) {
  Open();
  HWND bar = Item(1021);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread reader([&] {
    for (int p = 1; p <= 60; ++p) page->View().SetReadProgress(p);
    SetEvent(done);
  });
  // This thread serves no message meanwhile: a worker that waited for it
  // would not get through.
  bool through = WaitForSingleObject(done, 10000) == WAIT_OBJECT_0;
  while (WaitForSingleObject(done, 0) != WAIT_OBJECT_0)
    Pump(10);  // let it finish before the verdict
  reader.join();
  CloseHandle(done);
  ASSERT_TRUE(through);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
  Pump(100);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 60);

  std::thread([&] { page->View().SetReadProgress(75); }).join();
  page->View().SetProgress(0);  // the job's end, before the posted position is shown
  Pump(100);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
}

// Counts the positions set on the progress bar.
WNDPROC g_barProc = nullptr;
int g_barPositions = 0;
LRESULT CALLBACK CountingBarProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == PBM_SETPOS) ++g_barPositions;
  return CallWindowProcA(g_barProc, wnd, msg, wp, lp);
}

TEST_F(RecordPage, ReadProgressRedrawsTheBarAtMostTenTimesASecond) {
  Open();
  HWND bar = Item(1021);
  g_barPositions = 0;
  g_barProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingBarProc)));
  // A fast read: a percent every 5 ms or so, the window served meanwhile.
  std::atomic<bool> done{false};
  DWORD start = GetTickCount();
  std::thread reader([&] {
    for (int p = 1; p <= 100; ++p) {
      page->View().SetReadProgress(p);
      Sleep(5);
    }
    done = true;
  });
  while (!done) Pump(10);
  reader.join();
  DWORD reading = GetTickCount() - start;
  Pump(300);
  SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_barProc));
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 100) << "the newest position is shown";
  EXPECT_GE(g_barPositions, 2) << "the bar moves during the read";
  // One per 100 ms of reading, and the last position after the end.
  EXPECT_LE(g_barPositions, static_cast<int>(reading / 100) + 2)
      << "in " << reading << " ms; one redraw per percent would be 100";
}

TEST_F(RecordPage, SecondRowFailingStopsTheSaveAndLeavesNoPartialFile) {
  Micsim sim(store.dir.path(), "--zero-length-raw 10");  // the second file's open
  ASSERT_TRUE(sim.ready);
  Open();
  List();
  for (int i : {0, 1, 2}) Check(i, true);
  page->Jobs().SetSaveFolder(out.path());
  Click(1017);
  ASSERT_TRUE(PickFolder(out.path()));
  EXPECT_EQ(TakeMessage(), "File save <<FAIL>>");
  EXPECT_TRUE(PumpUntil([&] { return !page->Jobs().JobsRunning(); }, 5000));
  EXPECT_FALSE(Checked(0));
  EXPECT_TRUE(Checked(1));
  EXPECT_TRUE(Checked(2));
  EXPECT_TRUE(fs::exists(out / "REC00001.WAV"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(FindDialog(nullptr), nullptr) << "no further message";
}

TEST_F(RecordPage, PlayRunsTheClockNextSkipsAndPlayStops) {
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  Open();
  List();
  Check(3, true);  // rows play in row order
  Check(2, true);
  Click(1022);
  const std::string playing30 = "  Playing  [ Thirty Seconds ]";
  ASSERT_TRUE(PumpUntil([&] { return Status() == playing30 + "    [ 00:01 ]"; }, 20000))
      << Status();
  EXPECT_EQ(g_nWorkState, WS_PLAYING);
  EXPECT_EQ(SendMessageA(Item(1021), PBM_GETRANGE, FALSE, 0), 30);
  Click(1017);  // SAVE during PLAY: nothing
  Pump(300);
  EXPECT_EQ(FindDialog(kPickerTitle), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Status() == playing30 + "    [ 00:30 ]"; }, 35000))
      << Status();
  // Then the next checked row.
  ASSERT_TRUE(
      PumpUntil([&] { return Status().rfind("  Playing  [ Fourth Song ]", 0) == 0; }, 10000))
      << Status();
  EXPECT_FALSE(fs::exists(PlayTempFile(3)));
  EXPECT_TRUE(fs::exists(PlayTempFile(4)));

  // PLAY again stops: the job ends, the temporary file goes, the looks come back.
  Click(1022);
  EXPECT_TRUE(
      PumpUntil([&] { return g_nWorkState == WS_IDLE && !page->Jobs().JobsRunning(); }, 5000));
  EXPECT_FALSE(fs::exists(PlayTempFile(4)));
  EXPECT_EQ(Status(), "  ");
  EXPECT_EQ(SendMessageA(Item(1021), PBM_GETRANGE, FALSE, 0), 100);

  // NEXT skips at once.
  Click(1022);
  ASSERT_TRUE(PumpUntil([&] { return Status() == playing30 + "    [ 00:01 ]"; }, 20000))
      << Status();
  Click(1026);
  ASSERT_TRUE(
      PumpUntil([&] { return Status() == "  Playing  [ Fourth Song ]    [ 00:01 ]"; }, 10000))
      << Status();
  Click(1026);  // the last one: the job ends
  EXPECT_TRUE(
      PumpUntil([&] { return g_nWorkState == WS_IDLE && !page->Jobs().JobsRunning(); }, 5000));
}

// A larger page: the list grows in height only, the information area both
// ways, LIST, PLAY and NEXT keep their size and column below the information
// box, SAVE stays below the status line, the bar stays at the bottom across
// the width.
TEST_F(RecordPage, EnlargingMovesTheButtonsWithTheInformationBox) {
  Open();
  HWND wnd = page->GetSafeHwnd();
  auto rectOf = [&](int id) {
    RECT r{};
    GetWindowRect(Item(id), &r);
    MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const int ids[] = {1016, 1015, 1028, 1029, 1025, 1024, 1027, 1018, 1022, 1026, 1017, 1021};
  RECT before[12], after[12];
  for (int i = 0; i < 12; ++i) before[i] = rectOf(ids[i]);
  RECT size{};
  GetWindowRect(wnd, &size);
  const int dx = 100, dy = 80;
  SetWindowPos(wnd, nullptr, 0, 0, size.right - size.left + dx, size.bottom - size.top + dy,
               SWP_NOMOVE | SWP_NOZORDER);
  for (int i = 0; i < 12; ++i) after[i] = rectOf(ids[i]);
  // Moved by (x, y) and grown by (w, h).
  struct Change {
    int x, y, w, h;
  };
  const Change expected[12] = {
      {0, 0, 0, 0},    // 1016 bitmap
      {0, 0, 0, dy},   // 1015 list
      {0, 0, 0, 0},    // 1028 bitmap
      {0, 0, dx, 0},   // 1029 bitmap: its right edge keeps its margin
      {0, 0, dx, dy},  // 1025 group box
      {0, 0, dx, dy},  // 1024 information box
      {0, dy, dx, 0},  // 1027 status line
      {0, dy, 0, 0},   // 1018 LIST
      {0, dy, 0, 0},   // 1022 PLAY
      {0, dy, 0, 0},   // 1026 NEXT
      {0, dy, 0, 0},   // 1017 SAVE
      {0, dy, dx, 0},  // 1021 progress bar
  };
  for (int i = 0; i < 12; ++i) {
    const RECT &b = before[i], &a = after[i];
    const Change& c = expected[i];
    EXPECT_EQ(a.left - b.left, c.x) << ids[i];
    EXPECT_EQ(a.top - b.top, c.y) << ids[i];
    EXPECT_EQ((a.right - a.left) - (b.right - b.left), c.w) << ids[i];
    EXPECT_EQ((a.bottom - a.top) - (b.bottom - b.top), c.h) << ids[i];
  }
}

struct DriverCase {
  const char* name;
  DWORD trillovox, kelvora;  // 0: no value
  bool installed;
};

class DriverCheck : public RecordPage, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverCheck, ButtonsOnlyWithVersionThreeOrMore) {
  const DriverCase& c = GetParam();
  driverkey::Clear();
  if (c.trillovox) SetDriver("TRILLOVOX_USB_DRIVER_VER", c.trillovox);
  if (c.kelvora) SetDriver("KELVORA_USB_DRIVER_VER", c.kelvora);
  Open();
  EXPECT_EQ(Status(), c.installed ? "   " : "  Usb Drvier Not Installed.");
  for (int id : {1017, 1018, 1022, 1026})
    EXPECT_EQ(IsWindowVisible(Item(id)) != FALSE, c.installed) << id;
  EXPECT_TRUE(IsWindowVisible(ListView()));
}

INSTANTIATE_TEST_SUITE_P(Registry, DriverCheck,
                         ::testing::Values(DriverCase{"trillovox_2_decides", 2, 5, false},
                                           DriverCase{"kelvora_3_alone", 0, 3, true},
                                           DriverCase{"none", 0, 0, false}),
                         [](const ::testing::TestParamInfo<DriverCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(RecordPage, WrongDeviceIsNotFoundAndTheListStaysEmpty) {
  Micsim sim(store.dir.path(), "--wrong-version");
  ASSERT_TRUE(sim.ready);
  Open();
  Click(1018);
  EXPECT_EQ(TakeMessage(), "Usb Device Not Found.");
  EXPECT_TRUE(PumpUntil([&] { return !page->Jobs().JobsRunning(); }, 5000));
  EXPECT_EQ(Rows(), 0);
}

TEST_F(RecordPage, DeviceGoneClosesTheLinkOnce) {
  auto sim = std::make_unique<Micsim>(store.dir.path());
  ASSERT_TRUE(sim->ready);
  Open();
  List();
  sim.reset();  // unplugged
  EXPECT_TRUE(PumpUntil([] { return TraceCount("USB Closed.\n") == 1; }, 2500));
  Pump(3500);
  EXPECT_EQ(TraceCount("USB disconnected.\n"), 1);
  EXPECT_EQ(TraceCount("USB Closed.\n"), 1);
}

TEST_F(RecordPage, GoingAwayDuringASlowListEndsTheJobFirst) {
  Micsim sim(store.dir.path(), "--slow-list 2000");
  ASSERT_TRUE(sim.ready);
  Open();
  Click(1018);
  Pump(300);
  DWORD start = GetTickCount();
  page.reset();  // as a page switch or the closing main window does
  EXPECT_GE(GetTickCount() - start, 1000u) << "waited for the job";
  EXPECT_EQ(TraceCount("OnDestroy~\n"), 1);
  ASSERT_TRUE(RecordJobs::PageLock().try_lock()) << "no job holds the lock";
  RecordJobs::PageLock().unlock();
}

}  // namespace
