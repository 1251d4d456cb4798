// The main window hosted in the test program with the program's English
// resources: the conversion queue with stand-in children (bin\mplayer.exe and
// bin\mencoder.exe acting by the first word of each source file), dropped
// files through a real WM_DROPFILES, the time label, and the preview with the
// stand-in player (the real MPlayer identifies through the bridge).
#include "encoder/ui/zephraencoderdlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encoder/app/appfolder.h"
#include "encoder/app/shutdown.h"
#include "encoder/engine/command.h"
#include "fw/resources.h"
#include "encoder/ui/previewfit.h"
#include "encoder/res/resource.h"
#include "tests/support/aviinfo.h"
#include "tests/support/encoderwindow.h"
#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

namespace fs = std::filesystem;

using encoderwindow::BoxAnswerer;
using encoderwindow::ChildOf;
using encoderwindow::ProgramFolder;
using encoderwindow::QueueMarker;
using encoderwindow::W;
using wintest::MakeDrop;
using wintest::Pump;
using wintest::PumpUntil;

// What the window asked of the system's shutdown.
struct ShutdownRecord {
  int initiated = 0, aborted = 0;
  bool localMachine = false;
  std::wstring message;
  DWORD seconds = 0;
  BOOL force = TRUE, restart = TRUE;
  BOOL answer = TRUE;  // the system's
};
ShutdownRecord g_shutdown;

BOOL WINAPI RecordInitiate(LPWSTR machine, LPWSTR message, DWORD seconds, BOOL force, BOOL restart,
                           DWORD) {
  ++g_shutdown.initiated;
  g_shutdown.localMachine = machine == nullptr;
  g_shutdown.message = message ? message : L"";
  g_shutdown.seconds = seconds;
  g_shutdown.force = force;
  g_shutdown.restart = restart;
  return g_shutdown.answer;
}

BOOL WINAPI RecordAbort(LPWSTR machine) {
  g_shutdown.aborted += machine == nullptr;
  return g_shutdown.answer;
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    dlg.m_strAppFolder = programs.Path();
    ASSERT_TRUE(dlg.Create());
    ShowWindow(dlg.GetSafeHwnd(), SW_SHOW);
    Pump(200);
  }
  void TearDown() override {
    for (const wchar_t* name : {L"VT_PREVIEW_DIRECT3D", L"VT_PREVIEW_GL", L"VT_PREVIEW_GL2",
                                L"VT_PREVIEW_LOG", L"VT_PREVIEW_SPEED", L"VT_PREVIEW_SEEK"})
      SetEnvironmentVariableW(name, nullptr);
  }
  // A source file whose first word tells the stand-ins what to do.
  std::wstring Source(const std::string& name, const std::string& kind) {
    std::ofstream(videos / name) << kind << "\n";
    return W(videos / name);
  }
  HWND List() const { return dlg.GetItem(IDC_FILE_LIST); }
  bool Checked(int i) const { return ListView_GetCheckState(List(), i) != 0; }
  std::wstring Log() const { return dlg.m_step3.GetItemText(IDC_LOG); }
  void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

  ProgramFolder programs{L"encoder_child.exe", L"encoder_child.exe"};
  testpaths::TempFolder videos{"videos"};
  CZephraEncoderDlg dlg;
  BoxAnswerer boxes{GetCurrentThreadId()};
  QueueMarker queue;
};

TEST_F(MainWindow, StartsOnTheFilePageWithNormalQuality) {
  EXPECT_TRUE(IsWindowVisible(dlg.m_step1.GetSafeHwnd()));
  EXPECT_FALSE(IsWindowVisible(dlg.m_step3.GetSafeHwnd()));
  EXPECT_FALSE(IsWindowEnabled(dlg.GetItem(IDC_PREV)));
  EXPECT_EQ(IsDlgButtonChecked(dlg.m_step1.GetSafeHwnd(), IDC_QUALITY_NORMAL), BST_CHECKED);
  EXPECT_FALSE(IsWindowVisible(dlg.m_step3.GetItem(IDC_PAUSE)));
  EXPECT_EQ(GetParent(dlg.m_preview.m_hPreviewArea), dlg.GetItem(IDC_PREVIEW_FRAME));
  // Black behind the picture, as on Windows (not Wine's grey window-frame colour).
  RECT frame;
  GetWindowRect(dlg.GetItem(IDC_PREVIEW_FRAME), &frame);
  Pump(300);
  EXPECT_EQ(wintest::CaptureWindowRect(dlg.GetSafeHwnd(), frame).at(4, 4), 0u);
  DWORD ex = ListView_GetExtendedListViewStyle(List());
  EXPECT_TRUE(ex & LVS_EX_CHECKBOXES);
  EXPECT_TRUE(ex & LVS_EX_FULLROWSELECT);
  EXPECT_EQ(ListView_GetColumnWidth(List(), 0), 320);

  // The time label: the position and length, then the percent while converting.
  dlg.m_nLength = 3725;
  dlg.m_preview.m_redirPlayer.m_nPosition = 61;
  dlg.UpdateTimeDisplay();
  EXPECT_EQ(dlg.GetItemText(IDC_TIME), L"00:01:01/01:02:05");
  EXPECT_EQ(SendMessageW(dlg.GetItem(IDC_POSITION), TBM_GETPOS, 0, 0), 61);
  dlg.m_queue.m_bConverting = true;
  dlg.m_queue.m_redirEncoder.m_nPercent = 42;
  dlg.UpdateTimeDisplay();
  EXPECT_EQ(dlg.GetItemText(IDC_TIME), L" 42%");
  EXPECT_EQ(SendMessageW(dlg.m_step3.Progress(), PBM_GETPOS, 0, 0), 42);
  dlg.m_queue.m_bConverting = false;
}

// Each page lies over the page frame: painted after the frame, it still shows
// the frame's edge (its background is the frame).
TEST_F(MainWindow, PagesShowTheFrameBeneathThem) {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  DWORD faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  for (bool progress : {true, false}) {
    if (progress)
      dlg.ShowProgressPage();
    else
      dlg.ShowFilePage();
    HWND page = progress ? dlg.m_step3.GetSafeHwnd() : dlg.m_step1.GetSafeHwnd();
    Pump(200);
    RedrawWindow(page, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    GetWindowRect(page, &r);
    auto shot = wintest::CaptureWindowRect(page, r);
    int y = (r.bottom - r.top) / 2;
    bool edge = false;
    for (int x = 0; x < 3; ++x) edge = edge || (shot.at(x, y) & 0xFFFFFF) != faceRgb;
    EXPECT_TRUE(edge) << (progress ? "progress page" : "file page");
  }
}

// The player draws into its window only when a frame is due and does not
// repaint it: the preview frame's and area's own repaints must leave it be.
TEST_F(MainWindow, PreviewAreaRepaintsLeaveThePlayersPicture) {
  HWND frame = dlg.GetItem(IDC_PREVIEW_FRAME), area = dlg.m_preview.m_hPreviewArea;
  MoveWindow(area, 20, 10, 200, 120, TRUE);
  ShowWindow(area, SW_SHOW);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
      ValidateRect(w, nullptr);  // as Direct3D and OpenGL leave it
      return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
  };
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"DrawnOnce";
  RegisterClassW(&wc);
  HWND player = CreateWindowExW(0, L"DrawnOnce", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 120, area,
                                nullptr, wc.hInstance, nullptr);
  ASSERT_NE(player, nullptr);
  Pump(200);
  HDC dc = GetDC(player);
  RECT all = {0, 0, 200, 120};
  fw::UniqueBrush brush(CreateSolidBrush(RGB(255, 0, 0)));
  FillRect(dc, &all, brush.get());
  ReleaseDC(player, dc);
  for (HWND repainted : {frame, area}) {
    RedrawWindow(repainted, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  Pump(200);
  RECT r;
  GetWindowRect(player, &r);
  // Read from the window, not the screen: another test's window (the
  // Manager's topmost splash) may lie over this one on the shared screen.
  auto shot = wintest::CaptureWindowRect(player, r);
  int red = 0;
  for (uint32_t p : shot.pixels) red += (p & 0xFFFFFF) == 0xFF0000;
  EXPECT_EQ(red, 200 * 120) << "painted over by the preview frame or area";
  DestroyWindow(player);
}

TEST_F(MainWindow, DroppedVideosAreAddedCheckedAndTheLastSelected) {
  std::vector<std::wstring> names{L"Clip.AVI",  L"movie.mkv", L"talk.mpg",
                                  L"notes.txt", L"phone.mp4", L"a.mp"};
  std::vector<std::wstring> paths;
  for (const std::wstring& n : names) paths.push_back(W(videos.path()) + L"\\" + n);
  SendMessageW(dlg.GetSafeHwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
  ASSERT_EQ(ListView_GetItemCount(List()), 5);  // all but notes.txt, in the dropped order
  wchar_t text[MAX_PATH];
  for (int i : {0, 1, 2, 3, 4}) EXPECT_TRUE(Checked(i)) << i;
  ListView_GetItemText(List(), 0, 0, text, MAX_PATH);
  EXPECT_EQ(text, paths[0]);
  ListView_GetItemText(List(), 3, 0, text, MAX_PATH);
  EXPECT_EQ(text, paths[4]);
  ListView_GetItemText(List(), 4, 0, text, MAX_PATH);
  EXPECT_EQ(text, paths[5]);
  EXPECT_EQ(ListView_GetNextItem(List(), -1, LVNI_SELECTED), 4);

  // Delete in the list removes the selected entry.
  NMLVKEYDOWN key{};
  key.hdr = {List(), static_cast<UINT_PTR>(IDC_FILE_LIST), LVN_KEYDOWN};
  key.wVKey = VK_DELETE;
  SendMessageW(dlg.GetSafeHwnd(), WM_NOTIFY, IDC_FILE_LIST, reinterpret_cast<LPARAM>(&key));
  EXPECT_EQ(ListView_GetItemCount(List()), 4);
}

TEST_F(MainWindow, QueueLogsOkUnsupportedFailedAndCountsTwo) {
  dlg.m_files.Add(Source("first.avi", "ok"));
  dlg.m_files.Add(Source("second.avi", "unsupported"));
  dlg.m_files.Add(Source("skipped.avi", "ok"));
  ListView_SetCheckState(List(), 2, FALSE);
  dlg.m_files.Add(Source("third.avi", "broken"));
  Click(dlg.GetItem(IDC_CONVERT));
  EXPECT_TRUE(IsWindowVisible(dlg.m_step3.GetSafeHwnd()));
  EXPECT_EQ(dlg.GetItemText(IDC_CONVERT), L"Stop");
  EXPECT_EQ(dlg.GetItemText(IDC_PAGE_FRAME), L"Step2");
  EXPECT_FALSE(IsWindowEnabled(List()));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_bFinished; }, 120000));
  EXPECT_EQ(Log(),
            L"\nfirst.avi file converting...OK.\n"
            L"\nsecond.avi file converting...Unsupported file.\n"
            L"\nthird.avi file converting...Failed.\n"
            L"\n2 file(s) converted.\n");
  EXPECT_FALSE(Checked(0));
  EXPECT_TRUE(Checked(1));
  EXPECT_FALSE(Checked(2));
  EXPECT_FALSE(Checked(3));
  EXPECT_EQ(dlg.m_queue.m_nConverted, 2);
  EXPECT_EQ(dlg.GetItemText(IDC_CONVERT), L"Exit");
  EXPECT_TRUE(IsWindowEnabled(List()));
  Pump(500);
  EXPECT_EQ(boxes.Seen(), std::vector<std::wstring>{L"\n2 file(s) converted.\n"});
  EXPECT_TRUE(fs::exists(videos / "VT_first.avi.avi"));
  EXPECT_EQ(dlg.m_queue.m_strOutputFolder, W(videos.path()));

  // Prev, then Convert again: only the entry still checked is tried.
  Click(dlg.GetItem(IDC_PREV));
  EXPECT_EQ(dlg.GetItemText(IDC_CONVERT), L"Convert");
  EXPECT_EQ(dlg.GetItemText(IDC_PAGE_FRAME), L"Step1");
  EXPECT_FALSE(IsWindowEnabled(dlg.GetItem(IDC_PREV)));
  Click(dlg.GetItem(IDC_CONVERT));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_bFinished; }, 60000));
  EXPECT_NE(
      Log().find(L"\nsecond.avi file converting...Unsupported file.\n\n0 file(s) converted.\n"),
      std::wstring::npos);
}

TEST_F(MainWindow, StopAndPrevAskFirstAndKeepThePartialFile) {
  dlg.m_files.Add(Source("long.avi", "forever"));
  Click(dlg.GetItem(IDC_CONVERT));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_redirEncoder.m_nPercent > 0; }, 30000));
  HANDLE child = nullptr;
  DuplicateHandle(GetCurrentProcess(), dlg.m_queue.m_redirEncoder.m_hChildProcess.load(),
                  GetCurrentProcess(), &child, 0, FALSE, DUPLICATE_SAME_ACCESS);
  ASSERT_NE(child, nullptr);

  boxes.Answer(L"Still do?", IDNO);
  Click(dlg.GetItem(IDC_CONVERT));
  Pump(1500);
  EXPECT_TRUE(dlg.m_queue.m_bConverting);
  EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_TIMEOUT) << "No: the conversion goes on";
  EXPECT_EQ(dlg.GetItemText(IDC_CONVERT), L"Stop");

  boxes.Answer(L"Still do?", IDYES);
  Click(dlg.GetItem(IDC_CONVERT));
  EXPECT_EQ(WaitForSingleObject(child, 5000), WAIT_OBJECT_0);
  CloseHandle(child);
  Pump(2500);
  EXPECT_FALSE(dlg.m_queue.m_bConverting);
  EXPECT_TRUE(dlg.m_queue.m_bFinished);
  EXPECT_EQ(dlg.GetItemText(IDC_CONVERT), L"Exit");
  std::wstring log = Log();
  EXPECT_EQ(log, L"\nlong.avi file converting...\nConversion has been canceled.\n");
  EXPECT_TRUE(Checked(0));
  EXPECT_TRUE(fs::exists(videos / "VT_long.avi.avi")) << "the partial output is kept";

  // Prev while converting: the same question, then the file page.
  Click(dlg.GetItem(IDC_PREV));
  Click(dlg.GetItem(IDC_CONVERT));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_redirEncoder.m_nPercent > 0; }, 30000));
  Click(dlg.GetItem(IDC_PREV));
  Pump(1500);
  EXPECT_FALSE(dlg.m_queue.m_bConverting);
  EXPECT_TRUE(IsWindowVisible(dlg.m_step1.GetSafeHwnd()));
  EXPECT_EQ(dlg.GetItemText(IDC_CONVERT), L"Convert");
  EXPECT_NE(Log().rfind(L"long.avi file converting...\nConversion has been canceled.\n"),
            std::wstring::npos);
  EXPECT_EQ(boxes.Seen().size(), 3u);
}

TEST_F(MainWindow, ReadErrorEndsTheEntryAsFailedAndEmptyQueueReportsZero) {
  Click(dlg.GetItem(IDC_CONVERT));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_bFinished; }, 10000));
  EXPECT_EQ(Log(), L"\n0 file(s) converted.\n");
  Pump(500);
  EXPECT_EQ(boxes.Seen(), std::vector<std::wstring>{L"\n0 file(s) converted.\n"});
  Click(dlg.GetItem(IDC_PREV));

  dlg.m_files.Add(Source("pipe.avi", "forever"));
  dlg.m_files.Add(Source("next.avi", "ok"));
  Click(dlg.GetItem(IDC_CONVERT));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_redirEncoder.m_nPercent > 0; }, 30000));
  // Reading MEncoder's output fails: the reader reports it and ends.
  HANDLE child = nullptr;
  DuplicateHandle(GetCurrentProcess(), dlg.m_queue.m_redirEncoder.m_hChildProcess.load(),
                  GetCurrentProcess(), &child, 0, FALSE, DUPLICATE_SAME_ACCESS);
  dlg.m_queue.m_redirEncoder.ReleaseChild();
  dlg.m_queue.m_redirEncoder.OnRedirectError(L"Read stdout pipe error\r\n");
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_bFinished; }, 60000));
  TerminateProcess(child, 0);
  CloseHandle(child);
  std::wstring log = Log();
  EXPECT_NE(log.find(L"pipe.avi file converting...Failed.\n\nnext.avi file converting...OK.\n\n2 "
                     L"file(s) converted.\n"),
            std::wstring::npos)
      << std::string(log.begin(), log.end());
}

// "Shutdown after complete", with the system's two shutdown calls recorded:
// the request, the abort on Yes, nothing more on No or when the system
// refuses, and no request when no file was converted.
TEST_F(MainWindow, ShutdownAfterCompleteRequestsAndAbortsOnYes) {
  struct Case {
    const char* name;
    bool withFile;  // one file converted, or an empty list
    BOOL systemAccepts;
    int abortAnswer;
    int initiated, aborted;
    std::vector<std::wstring> boxes;
  };
  const std::wstring abort = L"Abort shutdown ?";
  const Case cases[] = {
      {"yes", true, TRUE, IDYES, 1, 1, {abort}},
      {"no", true, TRUE, IDNO, 1, 0, {abort}},
      {"refused", true, FALSE, IDYES, 1, 0, {}},
      {"nothing converted", false, TRUE, IDYES, 0, 0, {L"\n0 file(s) converted.\n"}},
  };
  zephra::SystemShutdownCalls system =
      zephra::SetSystemShutdownCalls({RecordInitiate, RecordAbort});
  CheckDlgButton(dlg.m_step3.GetSafeHwnd(), IDC_SHUTDOWN, BST_CHECKED);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_shutdown = ShutdownRecord{};
    g_shutdown.answer = c.systemAccepts;
    size_t before = boxes.Seen().size();
    ListView_DeleteAllItems(List());
    if (c.withFile) dlg.m_files.Add(Source("one.avi", "ok"));
    boxes.Answer(abort, c.abortAnswer);
    Click(dlg.GetItem(IDC_CONVERT));
    ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_bFinished; }, 120000));
    EXPECT_EQ(dlg.m_queue.m_nConverted, c.withFile ? 1 : 0);
    EXPECT_EQ(g_shutdown.initiated, c.initiated);
    EXPECT_EQ(g_shutdown.aborted, c.aborted);
    if (c.initiated) {
      EXPECT_TRUE(g_shutdown.localMachine);
      EXPECT_EQ(g_shutdown.message, L"The system is shutdown.");
      EXPECT_EQ(g_shutdown.seconds, 30u);
      EXPECT_FALSE(g_shutdown.force) << "applications are not forced to close";
      EXPECT_FALSE(g_shutdown.restart);
    }
    std::vector<std::wstring> seen = boxes.Seen();
    EXPECT_EQ(std::vector<std::wstring>(seen.begin() + before, seen.end()), c.boxes);
    if (!c.boxes.empty() && c.boxes[0] == abort) {
      EXPECT_TRUE(boxes.QuestionIcons().back()) << "question icon";
    }
    Click(dlg.GetItem(IDC_PREV));
  }
  zephra::SetSystemShutdownCalls(system);
}

// A question held open while the running conversion ends: the queue waits
// for the answer (the window stays disabled under the question, the log
// unchanged), then acts on it; No goes on with the queue, Yes cancels it.
TEST_F(MainWindow, QueueWaitsForTheStillDoQuestion) {
  const std::wstring started = L"\ngated.avi file converting...";
  struct Case {
    int answer;
    std::wstring log;
    std::vector<std::wstring> boxes;
  };
  const std::wstring question = fw::LoadStr(IDS_CONVERSION_NOT_COMPLETE);
  const Case cases[] = {
      {IDNO,
       started + L"OK.\n\nnext.avi file converting...OK.\n\n2 file(s) converted.\n",
       {question, L"\n2 file(s) converted.\n"}},
      {IDYES, started + L"\nConversion has been canceled.\n", {question}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
    Click(dlg.GetItem(IDC_PREV));
    SetWindowTextW(dlg.m_step3.Log(), L"");
    ListView_DeleteAllItems(List());
    fs::remove(videos / "gated.avi.go");
    size_t before = boxes.Seen().size();
    dlg.m_files.Add(Source("gated.avi", "gated"));
    dlg.m_files.Add(Source("next.avi", "ok"));
    Click(dlg.GetItem(IDC_CONVERT));
    ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_redirEncoder.m_nPercent > 0; }, 30000));
    HANDLE child = ChildOf(dlg.m_queue.m_redirEncoder);
    ASSERT_NE(child, nullptr);

    bool ended = false, drained = false;
    BOOL enabledUnderTheBox = TRUE;
    std::wstring logUnderTheBox;
    boxes.Answer(L"Still do?", c.answer, [&] {
      // The conversion ends while the question is open, its reader posts
      // the end, and the window's thread takes what was posted after it.
      std::ofstream(videos / "gated.avi.go") << "go\n";
      ended =
          WaitForSingleObject(child, 30000) == WAIT_OBJECT_0 &&
          wintest::WaitUntil([&] { return dlg.m_queue.m_redirEncoder.m_dwThreadId == 0; }, 30000);
      drained = queue.Drain();
      enabledUnderTheBox = IsWindowEnabled(dlg.GetSafeHwnd());
      logUnderTheBox = Log();
    });
    Click(dlg.GetItem(IDC_CONVERT));
    CloseHandle(child);
    EXPECT_TRUE(ended && drained);
    EXPECT_FALSE(enabledUnderTheBox) << "the window was enabled under the question";
    EXPECT_EQ(logUnderTheBox, started);
    ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_bFinished; }, 120000));
    int mark = queue.Post();  // after whatever the answer posted
    ASSERT_TRUE(PumpUntil([&] { return queue.Passed(mark); }, 60000));
    EXPECT_EQ(Log(), c.log);
    std::vector<std::wstring> seen = boxes.Seen();
    EXPECT_EQ(std::vector<std::wstring>(seen.begin() + before, seen.end()), c.boxes);
    EXPECT_EQ(Checked(0), c.answer == IDYES) << "a cancelled entry stays checked";
  }
}

// Closing the window ends the children it runs and stops their reader
// threads before anything the readers use goes away.
void ExpectClosingEnds(CZephraEncoderDlg& dlg, CRedirector& running) {
  HANDLE child = ChildOf(running);
  ASSERT_NE(child, nullptr);
  HANDLE reader = OpenThread(SYNCHRONIZE, FALSE, running.m_dwThreadId);
  ASSERT_NE(reader, nullptr);
  DestroyWindow(dlg.GetSafeHwnd());
  // A reader that saw its child end closes the run itself and then returns,
  // touching nothing of the window: on a busy machine its last steps may
  // come just after the window has gone.
  EXPECT_EQ(WaitForSingleObject(reader, 2000), WAIT_OBJECT_0) << "its reader outlived the window";
  for (CRedirector* r : {static_cast<CRedirector*>(&dlg.m_preview.m_redirInfo),
                         static_cast<CRedirector*>(&dlg.m_preview.m_redirPlayer),
                         static_cast<CRedirector*>(&dlg.m_queue.m_redirInfo),
                         static_cast<CRedirector*>(&dlg.m_queue.m_redirEncoder)})
    EXPECT_EQ(r->m_dwThreadId, 0u);
  EXPECT_EQ(WaitForSingleObject(child, 30000), WAIT_OBJECT_0) << "the child outlived the window";
  CloseHandle(reader);
  CloseHandle(child);
}

TEST_F(MainWindow, ClosingDuringAConversionEndsTheEncoderAndItsReader) {
  dlg.m_files.Add(Source("long.avi", "forever"));
  Click(dlg.GetItem(IDC_CONVERT));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_redirEncoder.m_nPercent > 0; }, 30000));
  ExpectClosingEnds(dlg, dlg.m_queue.m_redirEncoder);
}

// One real conversion from a click: the real MPlayer and MEncoder through
// the bridge, a dropped video, percentages rising in the label and the bar.
class RealConversion : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    real.RelayEncoderToBridge();
  }
  ProgramFolder real{L"bridge.exe", L"encoder_child.exe"};
};

TEST_F(RealConversion, DroppedClipConvertsToXvidAndMp3) {
  dlg.m_strAppFolder = real.Path();
  fs::copy_file(testpaths::Fixture("video/clip.mp4"), videos / "clip.avi");
  fs::copy_file(testpaths::Fixture("video/clip.smi"), videos / "clip.smi");
  SendMessageW(dlg.GetSafeHwnd(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDrop({W(videos / "clip.avi")})), 0);
  ASSERT_EQ(ListView_GetItemCount(List()), 1);
  ASSERT_TRUE(Checked(0));
  Click(dlg.GetItem(IDC_CONVERT));
  ASSERT_TRUE(dlg.m_queue.m_bConverting) << std::string(Log().begin(), Log().end());
  std::vector<std::wstring> labels;
  bool shot = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::wstring label = dlg.GetItemText(IDC_TIME);
        if (dlg.m_queue.m_bConverting && (labels.empty() || labels.back() != label))
          labels.push_back(label);
        if (!shot && dlg.m_queue.m_redirEncoder.m_nPercent >= 30) {
          wintest::SaveScreenshot("encoder-progress-page");
          shot = true;
        }
        return dlg.m_queue.m_bFinished;
      },
      240000));
  EXPECT_EQ(Log(), L"\nclip.avi file converting...OK.\n\n1 file(s) converted.\n");
  // The label changes with the one-second timer; the relay passes the status
  // lines on over some seconds: at least two percentages.
  ASSERT_GE(labels.size(), 2u);
  for (size_t i = 1; i < labels.size(); ++i)
    EXPECT_GE(_wtoi(labels[i].c_str()), _wtoi(labels[i - 1].c_str()));
  EXPECT_EQ(labels.front().size(), 4u) << "\"%3d%%\"";
  EXPECT_EQ(SendMessageW(dlg.m_step3.Progress(), PBM_GETPOS, 0, 0), 99)
      << "the finished file's bar is full (range 0..99)";
  EXPECT_FALSE(Checked(0));
  Pump(500);
  EXPECT_EQ(boxes.Seen(), std::vector<std::wstring>{L"\n1 file(s) converted.\n"});
  std::vector<avi::AviStream> streams = avi::ReadAviStreams(videos / "VT_clip.avi.avi");
  ASSERT_GE(streams.size(), 2u);
  EXPECT_EQ(streams[0].handler, "XVID");
  EXPECT_EQ(streams[0].widthOrFormat, 720u);
  EXPECT_EQ(streams[1].widthOrFormat, 0x55u) << "MP3";
  EXPECT_EQ(dlg.GetItemText(IDC_CONVERT), L"Exit");
}

// The preview: bin\mplayer.exe is the stand-in player, the real MPlayer
// identifies through the bridge.
class Preview : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    dlg.m_strAppFolder = players.Path();
    SetEnvironmentVariableW(L"VT_PREVIEW_LOG", W(log.path()).c_str());
    fs::copy_file(testpaths::Fixture("video/clip.mp4"), videos / "clip.mp4");
    dlg.m_files.Add(W(videos / "clip.mp4"));
  }
  std::vector<std::string> PlayerLog() {
    std::vector<std::string> lines;
    std::ifstream in(log.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Logged(const std::string& line) {
    std::vector<std::string> lines = PlayerLog();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  int Starts() {
    int n = 0;
    for (const std::string& l : PlayerLog()) n += l.rfind("start ", 0) == 0;
    return n;
  }
  HWND Area() { return dlg.m_preview.m_hPreviewArea; }
  HWND Player() { return FindWindowExW(Area(), nullptr, kPlayerWindowName, kPlayerWindowName); }

  ProgramFolder players{L"preview_player.exe", L"encoder_child.exe"};
  testpaths::TempFile log{"player.log"};
};

TEST_F(Preview, FallsBackToGlFitsTheVideoSeeksAndEndsByItself) {
  SetEnvironmentVariableW(L"VT_PREVIEW_DIRECT3D", L"colorspace");
  // The clip is 5 s long and a seek is 10 s: slowed down and with short
  // seeks, it plays on until every key has been taken on a loaded machine.
  SetEnvironmentVariableW(L"VT_PREVIEW_SPEED", L"0.25");
  SetEnvironmentVariableW(L"VT_PREVIEW_SEEK", L"1");
  Click(dlg.m_step1.GetItem(IDC_PREVIEW));
  EXPECT_TRUE(dlg.m_preview.m_bPreviewing);
  EXPECT_EQ(dlg.m_step1.GetItemText(IDC_PREVIEW), L"Stop Preview");
  EXPECT_EQ(PlayerLog(), (std::vector<std::string>{"start direct3d", "start gl"}));
  EXPECT_EQ(dlg.m_preview.m_redirInfo.m_nWidth, 1280);
  EXPECT_EQ(dlg.m_nLength, 5);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Area()) != FALSE; }, 15000));
  RECT frame, area;
  GetClientRect(dlg.GetItem(IDC_PREVIEW_FRAME), &frame);
  GetWindowRect(Area(), &area);
  MapWindowPoints(nullptr, dlg.GetItem(IDC_PREVIEW_FRAME), reinterpret_cast<POINT*>(&area), 2);
  PreviewPlace want = FitPreview(frame.right, frame.bottom, 1280, 720);
  EXPECT_EQ(area.left, want.x);
  EXPECT_EQ(area.top, want.y);
  EXPECT_EQ(area.right - area.left, want.width);
  EXPECT_EQ(area.bottom - area.top, want.height);
  ASSERT_NE(Player(), nullptr);
  Pump(3000);  // frames on screen
  wintest::SaveScreenshot("encoder-file-page");

  // Seek buttons and the wheel: one notch away from the user seeks back,
  // towards the user or two notches forward.
  Click(dlg.GetItem(IDC_SEEK_FORWARD));
  Click(dlg.GetItem(IDC_SEEK_BACKWARD));
  for (short delta : {120, -120, 240})
    PostMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
  std::vector<std::string> keys;
  // The player logs each key as it takes it; a loaded machine is slow to.
  PumpUntil(
      [&] {
        keys.clear();
        for (const std::string& l : PlayerLog())
          if (l.rfind("key ", 0) == 0) keys.push_back(l);
        return keys.size() >= 5;
      },
      10000);
  EXPECT_EQ(keys, (std::vector<std::string>{"key right", "key left", "key left", "key right",
                                            "key right"}));

  // The video's own end puts the button back.
  ASSERT_TRUE(PumpUntil([&] { return !dlg.m_preview.m_bPreviewing; }, 30000));
  EXPECT_TRUE(Logged("end"));
  EXPECT_EQ(dlg.m_step1.GetItemText(IDC_PREVIEW), L"Preview");
  GetWindowRect(Area(), &area);
  EXPECT_EQ(area.right - area.left, 0);
}

TEST_F(Preview, AllOutputsFailingStayIdleAndConvertStopsAPlayingPreview) {
  for (const wchar_t* name : {L"VT_PREVIEW_DIRECT3D", L"VT_PREVIEW_GL", L"VT_PREVIEW_GL2"})
    SetEnvironmentVariableW(name, L"error");
  Click(dlg.m_step1.GetItem(IDC_PREVIEW));
  Pump(1000);
  EXPECT_FALSE(dlg.m_preview.m_bPreviewing);
  EXPECT_EQ(Starts(), 3);
  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_TRUE(IsWindowEnabled(dlg.GetSafeHwnd()));

  for (const wchar_t* name : {L"VT_PREVIEW_DIRECT3D", L"VT_PREVIEW_GL", L"VT_PREVIEW_GL2"})
    SetEnvironmentVariableW(name, nullptr);
  Click(dlg.m_step1.GetItem(IDC_PREVIEW));
  ASSERT_TRUE(dlg.m_preview.m_bPreviewing);
  ASSERT_TRUE(PumpUntil([&] { return Player() != nullptr; }, 15000));
  Click(dlg.GetItem(IDC_CONVERT));
  EXPECT_TRUE(Logged("quit"));
  EXPECT_FALSE(dlg.m_preview.m_bPreviewing);
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_queue.m_bFinished; }, 120000));
}

TEST_F(Preview, OutputThatNeverOpensEndsWithTheDriverMessage) {
  SetEnvironmentVariableW(L"VT_PREVIEW_DIRECT3D", L"silent");
  Click(dlg.m_step1.GetItem(IDC_PREVIEW));
  EXPECT_FALSE(dlg.m_preview.m_bPreviewing);
  Pump(500);
  EXPECT_EQ(Starts(), 1) << "an output that neither fails nor opens is kept";
  EXPECT_EQ(boxes.Seen(),
            std::vector<std::wstring>{L"DirectX or Video Driver Unsupported.\nAfter reinstalling "
                                      L"the program, please try again!"});

  // Opened, but its window never comes: string 105.
  SetEnvironmentVariableW(L"VT_PREVIEW_DIRECT3D", L"nowindow");
  Click(dlg.m_step1.GetItem(IDC_PREVIEW));
  ASSERT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 2; }, 30000));
  EXPECT_EQ(boxes.Seen()[1], L"After reinstalling the program, please try again!");
}

TEST_F(Preview, ClosingDuringAPreviewEndsThePlayerAndItsReader) {
  SetEnvironmentVariableW(L"VT_PREVIEW_SPEED", L"0.05");  // plays on for 100 s
  Click(dlg.m_step1.GetItem(IDC_PREVIEW));
  ASSERT_TRUE(dlg.m_preview.m_bPreviewing);
  ASSERT_TRUE(PumpUntil([&] { return Player() != nullptr; }, 15000));
  ExpectClosingEnds(dlg, dlg.m_preview.m_redirPlayer);
}

// The same windows in Korean, from the Korean language library.
TEST_F(Preview, KoreanScreenshots) {
  HMODULE korean =
      LoadLibraryExW((GetAppFolder() + L"LANG_KOR.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(korean, nullptr);
  fw::SetResourceModule(korean);
  {
    CZephraEncoderDlg kor;
    kor.m_strAppFolder = players.Path();
    ASSERT_TRUE(kor.Create());
    ShowWindow(dlg.GetSafeHwnd(), SW_HIDE);
    ShowWindow(kor.GetSafeHwnd(), SW_SHOW);
    kor.m_files.Add(W(videos / "clip.mp4"));
    kor.m_files.Add(Source("talk.avi", "forever"));
    ListView_SetItemState(kor.GetItem(IDC_FILE_LIST), 0, LVIS_SELECTED, LVIS_SELECTED);
    kor.TogglePreview();
    ASSERT_TRUE(
        PumpUntil([&] { return IsWindowVisible(kor.m_preview.m_hPreviewArea) != FALSE; }, 15000));
    Pump(3000);
    wintest::SaveScreenshot("encoder-file-page-korean");
    ListView_SetCheckState(kor.GetItem(IDC_FILE_LIST), 0, FALSE);
    kor.m_strAppFolder = programs.Path();
    SendMessageW(kor.GetItem(IDC_CONVERT), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return kor.m_queue.m_redirEncoder.m_nPercent >= 20; }, 30000));
    Pump(1200);
    wintest::SaveScreenshot("encoder-progress-page-korean");
    kor.m_queue.Stop();
  }
  fw::SetResourceModule(nullptr);
  FreeLibrary(korean);
}

}  // namespace
