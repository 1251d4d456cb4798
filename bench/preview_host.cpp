// Benchmark helper (tools/bench.sh): hosts our mplayer.exe's preview in a
// 320x180 window of its own as the Encoder does, for SECONDS, and prints the
// time from the player's start to its first picture and the player's CPU time.
//   preview_host APP_FOLDER FILE SECONDS [VO]
// (the player is APP_FOLDER\bin\mplayer.exe, started with the Encoder's own
// command line).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "encoder/engine/command.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: preview_host APP_FOLDER FILE SECONDS [VO]\n");
    return 2;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PreviewBenchHost";
  RegisterClassA(&wc);
  HWND host =
      CreateWindowExA(0, wc.lpszClassName, "preview", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                      320, 180, nullptr, nullptr, wc.hInstance, nullptr);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &sa, 0);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  wchar_t windows[MAX_PATH + 1] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring cmd =
      PreviewCommand(argv[1], windows, argc > 4 ? argv[4] : L"direct3d",
                     static_cast<long long>(reinterpret_cast<INT_PTR>(host)), argv[2]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  LARGE_INTEGER frequency, started;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &si, &pi)) {
    std::fprintf(stderr, "cannot start %ls\\bin\\mplayer.exe\n", argv[1]);
    return 1;
  }
  CloseHandle(writeEnd);
  std::atomic<double> firstPicture{-1};
  std::thread reader([&] {
    std::string text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) {
      text.append(buf, got);
      // The first status line after a shown picture counts "1/".
      if (firstPicture < 0 && text.find("1/") != std::string::npos) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        firstPicture = double(now.QuadPart - started.QuadPart) / double(frequency.QuadPart);
      }
    }
  });
  DWORD until = GetTickCount() + DWORD(std::wcstod(argv[3], nullptr) * 1000);
  while (GetTickCount() < until) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  DestroyWindow(host);  // the player ends with the window it was given
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  FILETIME created, exited, kernel, user;
  GetProcessTimes(pi.hProcess, &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return double(ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}.QuadPart) / 1e7;
  };
  reader.join();
  std::printf("first_picture_s=%.3f cpu_s=%.3f\n", double(firstPicture),
              seconds(kernel) + seconds(user));
  return 0;
}
