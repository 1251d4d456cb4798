// SAVE of one recording through the real recordings page, hosted in this
// program, against the micsim that VT_DEVICE_PATH names (tools/bench.sh runs
// it beside `vtmtool save` of the same recording):
//   bench_record_page OUT_FOLDER SIZE_BYTES
// prints the page's transfer rate in MB/s, from OK in the folder picker to
// the "complete." message box showing, and the seconds of CPU that the
// window's thread used meanwhile.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/cputime.h"
#include "manager/recordings/dlgrecord.h"
#include "manager/recordings/workstate.h"
#include "manager/shell/showmessage.h"
#include "tests/support/driverkey.h"
#include "tests/support/pagehost.h"

namespace {

WNDPROC g_hostProc = nullptr;
LONGLONG g_messageShown = 0;

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENABLE && !wp && !g_messageShown) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    g_messageShown = now.QuadPart;
  }
  return CallWindowProcA(g_hostProc, wnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_record_page OUT_FOLDER SIZE_BYTES\n");
    return 2;
  }
  double bytes = std::atof(argv[2]);
  driverkey::Set("KELVORA_USB_DRIVER_VER", 3);  // the page's buttons need version 3
  InitCommonControls();
  HWND host = pagehost::CreateHostWindow("VT-MANAGER  >  RECORD", 880, 560);
  SetMessageOwner(host);
  auto page = std::make_unique<CDlgRecord>();
  if (!page->CreatePage(host)) return 1;
  HWND list = GetDlgItem(page->GetSafeHwnd(), 1015);
  SendMessageA(GetDlgItem(page->GetSafeHwnd(), 1018), BM_CLICK, 0, 0);
  if (!pagehost::PumpUntil(
          [&] { return ListView_GetItemCount(list) > 0 && !page->Jobs().JobsRunning(); }, 30000))
    return 1;
  ListView_SetCheckState(list, 0, TRUE);
  SendMessageA(GetDlgItem(page->GetSafeHwnd(), 1017), BM_CLICK, 0, 0);
  if (!pagehost::PickFolder("Please select folder.", argv[1])) return 1;
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  double windowCpu = bench::ThreadCpu(GetCurrentThread());
  QueryPerformanceCounter(&t0);
  // The clock stops when the message box takes over its owner (it disables
  // the host window as it shows); closing it is Wine's business (under Wine
  // the box's sound can hold its thread for seconds). Meanwhile this thread
  // only sleeps in its message loop, as the real main window does.
  g_messageShown = 0;
  g_hostProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostProc)));
  pagehost::PumpUntil([] { return g_messageShown != 0; }, 120000);
  t1.QuadPart = g_messageShown;
  windowCpu = bench::ThreadCpu(GetCurrentThread()) - windowCpu;
  std::string message = pagehost::TakeMessage(5000);
  page.reset();
  DestroyWindow(host);
  if (message != "complete.") {
    std::fprintf(stderr, "bench_record_page: %s\n", message.c_str());
    return 1;
  }
  double seconds = static_cast<double>(t1.QuadPart - t0.QuadPart) / f.QuadPart;
  std::printf("%.1f %.3f\n", bytes / 1e6 / seconds, windowCpu);
  return 0;
}
