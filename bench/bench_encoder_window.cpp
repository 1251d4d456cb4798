// The Zephra Encoder's main window during one real conversion (the real
// MEncoder behind the bridge), hosted in this program with its own message
// loop, as the program runs it:
//   bench_encoder_window APP_FOLDER VIDEO
//  - CPU of the process (all its threads: the window, the engine's readers)
//    from MEncoder's start to its end, less this program's own watcher and
//    box-answering threads; goal at most 1 % of one core;
//  - latency from the front end learning a new percentage (the reader's
//    parse of MEncoder's line) to the time label showing it; goal at most
//    1.1 s, median below 0.6 s. The part before, from MEncoder's print to the
//    parse, is bench_encoder's status-line latency.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <map>
#include <thread>
#include <vector>

#include "bench/cputime.h"
#include "encoder/res/resource.h"
#include "encoder/ui/zephraencoderdlg.h"

namespace {

using bench::ProcessCpu;
using bench::ThreadCpu;

double Now() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / f.QuadPart;
}

// When each percentage was first known to the front end, and first shown.
std::map<int, double> g_parsed, g_shown;
std::atomic<bool> g_stop{false};
HWND g_label = nullptr;

// Sees the texts going to the time label: the label's own window procedure
// is wrapped (a message hook would cost the window thread on every message).
WNDPROC g_labelProc = nullptr;
LRESULT CALLBACK LabelProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETTEXT && lp) {
    const wchar_t* text = reinterpret_cast<const wchar_t*>(lp);
    if (std::wcschr(text, L'%')) g_shown.emplace(_wtoi(text), Now());
  }
  return CallWindowProcW(g_labelProc, wnd, msg, wp, lp);
}

// Answers the window's message boxes (the summary at the end) with OK.
BOOL CALLBACK AnswerBox(HWND wnd, LPARAM) {
  wchar_t cls[32] = {};
  GetClassNameW(wnd, cls, 32);
  if (std::wstring(cls) == L"#32770" && IsWindowVisible(wnd) && GetDlgItem(wnd, 0xFFFF))
    PostMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: bench_encoder_window APP_FOLDER VIDEO\n");
    return 2;
  }
  InitCommonControls();
  CZephraEncoderDlg dlg;
  dlg.m_strAppFolder = argv[1];
  if (!dlg.Create()) return 1;
  ShowWindow(dlg.GetSafeHwnd(), SW_SHOW);
  g_label = dlg.GetItem(IDC_TIME);
  dlg.m_files.Add(argv[2]);
  g_labelProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(g_label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelProc)));

  DWORD windowThread = GetCurrentThreadId();
  double cpu0 = 0, cpu1 = 0, t0 = 0, t1 = 0, ownCpu = 0;
  std::thread watcher([&] {
    HANDLE self = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
    bool running = false;
    int percent = -1;
    double own0 = 0;
    while (!g_stop) {
      bool now = dlg.m_queue.m_redirEncoder.m_dwThreadId != 0;
      if (now && !running) {
        running = true;
        t0 = Now();
        cpu0 = ProcessCpu();
        own0 = ThreadCpu(self);
      } else if (!now && running) {
        running = false;
        t1 = Now();
        cpu1 = ProcessCpu();
        ownCpu += ThreadCpu(self) - own0;
      }
      if (running && dlg.m_queue.m_redirEncoder.m_nPercent != percent) {
        percent = dlg.m_queue.m_redirEncoder.m_nPercent;
        g_parsed.emplace(percent, Now());
      }
      // Boxes are looked for once a second only, outside the conversion.
      static int round = 0;
      if (!running && ++round % 200 == 0) EnumThreadWindows(windowThread, AnswerBox, 0);
      Sleep(5);
    }
    CloseHandle(self);
  });

  SendMessageW(dlg.GetItem(IDC_CONVERT), BM_CLICK, 0, 0);
  MSG msg;
  while (!dlg.m_queue.m_bFinished && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(dlg.GetSafeHwnd(), &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  g_stop = true;
  watcher.join();
  SetWindowLongPtrW(g_label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_labelProc));
  DestroyWindow(dlg.GetSafeHwnd());

  double wall = t1 - t0;
  if (wall <= 0) {
    std::printf("encoder window: MEncoder never ran\n");
    return 1;
  }
  double share = 100.0 * (cpu1 - cpu0 - ownCpu) / wall;
  std::printf(
      "encoder window (all threads) during a real conversion: %.3f s CPU over %.2f s = %.2f%% of "
      "one core "
      "(goal <= 1%%: %s, %.2fx the goal)\n",
      cpu1 - cpu0 - ownCpu, wall, share, share <= 1.0 ? "met" : "NOT MET", share / 1.0);
  std::vector<double> l;
  // A percentage passed over by a later one counts until the label shows that one.
  for (auto& [percent, at] : g_parsed) {
    double first = 0;
    for (auto shown = g_shown.lower_bound(percent); shown != g_shown.end(); ++shown)
      if (shown->second >= at && (first == 0 || shown->second < first)) first = shown->second;
    if (percent > 0 && first > 0) l.push_back(first - at);
  }
  if (l.empty()) {
    std::printf("percentage -> label latency: no samples\n");
    return 1;
  }
  std::sort(l.begin(), l.end());
  double median = l[l.size() / 2], worst = l.back();
  std::printf(
      "percentage -> label latency over %zu percentages: median %.2f s (goal < 0.6 s: %s, %.2fx), "
      "worst %.2f s (goal <= 1.1 s: %s, %.2fx)\n",
      l.size(), median, median < 0.6 ? "met" : "NOT MET", median / 0.6, worst,
      worst <= 1.1 ? "met" : "NOT MET", worst / 1.1);
  return 0;
}
