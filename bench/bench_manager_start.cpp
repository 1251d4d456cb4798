// Start-up time of Manager.exe under Wine: from CreateProcess to its main
// window being visible, beside an empty dialog program of ours started the
// same way in the same run. The ratio is what the Manager's own start-up
// (FreeImage, the splash, the buttons' pictures, the first page) adds to
// what Wine needs for any dialog program.   bench_manager_start [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/wintest.h"

namespace {

// Seconds until a visible top-level window titled `title` of the new process
// appears; then asks it to close and waits for its end. Negative: failed.
double TimeToWindow(const std::string& exe, const char* title) {
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  wintest::Process p;
  if (!p.Start(exe)) return -1;
  HWND wnd = nullptr;
  DWORD start = GetTickCount();
  while (!wnd && GetTickCount() - start < 30000) {
    for (HWND w : wintest::TopWindows(p.pid()))
      if (IsWindowVisible(w) && wintest::WindowText(w) == title) wnd = w;
    if (!wnd) Sleep(2);
  }
  QueryPerformanceCounter(&t1);
  if (!wnd) return -1;
  PostMessageA(wnd, WM_CLOSE, 0, 0);
  if (!p.Wait(15000)) p.Kill();
  return static_cast<double>(t1.QuadPart - t0.QuadPart) / f.QuadPart;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string dir = wintest::ExeDir();
  std::vector<double> manager, empty;
  // Alternate, so that both see the same load; the first round warms Wine up.
  for (int i = 0; i <= rounds; ++i) {
    double e = TimeToWindow(dir + "bench_empty_dialog.exe", "Empty dialog");
    double m = TimeToWindow(dir + "Manager.exe", "VT-MANAGER  >  BACKGROUND IMAGE");
    if (e < 0 || m < 0) {
      std::fprintf(stderr, "a program did not show its window\n");
      return 1;
    }
    if (i == 0) continue;
    empty.push_back(e);
    manager.push_back(m);
  }
  double me = Median(manager), ee = Median(empty);
  std::printf(
      "Manager.exe main window visible after %.3f s, empty dialog after %.3f s "
      "(medians of %d): ratio %.2fx (goal at most 1.5x)\n",
      me, ee, rounds, me / ee);
  return 0;
}
