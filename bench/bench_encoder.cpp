// The encoder engine's own costs, under Wine with the real MEncoder behind
// the bridge:
//  - CPU time of this process (the front end, not MEncoder) per second of a
//    real conversion; goal below 1 % of one core;
//  - latency from a child printing a status line to CDemoRedirector's percent
//    changing; goal at most 150 ms (the reader polls every 100 ms).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/app/appfolder.h"
#include "bench/cputime.h"
#include "encoder/engine/conversion.h"
#include "encoder/engine/redirector.h"

namespace {

struct NullHost : ConversionHost {
  struct Poster : MessagePoster {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void Post(unsigned m) override {
      if (m == WM_ENCODE_FINISHED) SetEvent(event);
    }
  } poster;
  int UpdateQualityIndex() override { return 1; }
  void SetDisplayedLength(int) override {}
  void SetOutputFolder(const std::wstring&) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void ShowReinstallMessage() override {}
  MessagePoster* OwnerWindow() override { return &poster; }
};

// Records when the percent changed, with the child's counter from the same piece.
class LatencyProbe : public CDemoRedirector {
 public:
  std::vector<double> latenciesMs;
  void OnChildOutput(const wchar_t* text) override {
    int before = m_nPercent;
    CDemoRedirector::OnChildOutput(text);
    const wchar_t* q = wcsstr(text, L"qpc=");
    if (q && m_nPercent != before) {
      LARGE_INTEGER now, freq;
      QueryPerformanceCounter(&now);
      QueryPerformanceFrequency(&freq);
      long long printed = _wtoi64(q + 4);
      latenciesMs.push_back((now.QuadPart - printed) * 1000.0 / freq.QuadPart);
    }
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: bench_encoder APP_FOLDER VIDEO\n");
    return 2;
  }
  std::wstring app = argv[1], video = argv[2];

  // 1. CPU cost of the front end during a real conversion.
  NullHost host;
  CRedirMediaInfo info;
  CDemoRedirector encoder;
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  if (StartConversion(video, info, encoder, host, app) != kConversionStarted) {
    std::fwprintf(stderr, L"bench_encoder: the conversion did not start\n");
    return 1;
  }
  // From MEncoder's start to its end: the seconds of conversion.
  double cpu0 = bench::ProcessCpu();
  QueryPerformanceCounter(&t0);
  WaitForSingleObject(host.poster.event, 600000);
  QueryPerformanceCounter(&t1);
  double cpu = bench::ProcessCpu() - cpu0;
  double wall = (t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
  double share = 100.0 * cpu / wall;
  std::printf(
      "front-end CPU during a real conversion: %.3f s CPU over %.2f s = %.2f%% of one core "
      "(goal < 1%%: %s, %.2fx the goal)\n",
      cpu, wall, share, share < 1.0 ? "met" : "NOT MET", share / 1.0);

  // 2. Latency from a status line to the percent.
  LatencyProbe probe;
  probe.m_pOwner = &host.poster;
  probe.StartChild(L"\"" + GetAppFolder() + L"redir_child.exe\" status 60");
  while (probe.m_dwThreadId != 0) Sleep(20);
  std::vector<double> l = probe.latenciesMs;
  if (l.empty()) {
    std::printf("latency: no samples\n");
    return 1;
  }
  std::sort(l.begin(), l.end());
  double median = l[l.size() / 2], worst = l.back();
  std::printf(
      "status line -> percent latency over %zu lines: median %.1f ms, worst %.1f ms "
      "(goal <= 150 ms: %s, %.2fx the goal)\n",
      l.size(), median, worst, worst <= 150.0 ? "met" : "NOT MET", worst / 150.0);
  return 0;
}
