// The raw throughput of a named pipe under Wine: 64 MiB written by one
// thread in 65536-byte pieces and read by another, with no protocol. The
// transfer benchmark sets vtmtool's throughput from micsim beside it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main() {
  const DWORD kPiece = 65536, kTotal = 64u << 20;
  std::string name = "\\\\.\\pipe\\vtbench-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 256 * 1024, 256 * 1024, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return 1;
  std::thread writer([&] {
    ConnectNamedPipe(server, nullptr);
    std::vector<char> buf(kPiece, 'x');
    DWORD n;
    for (DWORD sent = 0; sent < kTotal; sent += kPiece)
      WriteFile(server, buf.data(), kPiece, &n, nullptr);
    FlushFileBuffers(server);
  });
  HANDLE client = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<char> buf(kPiece);
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  DWORD total = 0, n = 0;
  while (total < kTotal && ReadFile(client, buf.data(), kPiece, &n, nullptr) && n) total += n;
  QueryPerformanceCounter(&t1);
  writer.join();
  double s = (t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
  std::printf("%.1f\n", total / 1e6 / s);  // MB/s
  return total == kTotal ? 0 : 1;
}
