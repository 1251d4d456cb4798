// Stand-in children for the redirector's tests:
//   redir_child silent       prints nothing and exits
//   redir_child burst        writes 1000 bytes to standard output in one call
//   redir_child interleave   alternates lines on standard output and standard error
//   redir_child forever [T]  prints one line ("alive" or T), then runs until it is killed
//   redir_child status N     prints N status lines "(NN%) qpc=<counter>" 50 ms apart
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void Write(DWORD which, const std::string& text) {
  DWORD n = 0;
  WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "silent";
  if (mode == "burst") {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += static_cast<char>('A' + i % 26);
    Write(STD_OUTPUT_HANDLE, text);
  } else if (mode == "interleave") {
    for (int i = 0; i < 5; ++i) {
      Write(STD_OUTPUT_HANDLE, "out" + std::to_string(i) + "\n");
      Sleep(150);
      Write(STD_ERROR_HANDLE, "err" + std::to_string(i) + "\n");
      Sleep(150);
    }
  } else if (mode == "status") {
    int n = argc > 2 ? std::atoi(argv[2]) : 50;
    for (int i = 1; i <= n; ++i) {
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      char line[96];
      std::snprintf(line, sizeof line, "Pos: %d.0s %df (%2d%%) qpc=%lld\r", i, i, i % 100,
                    static_cast<long long>(now.QuadPart));
      Write(STD_OUTPUT_HANDLE, line);
      Sleep(50);
    }
  } else if (mode == "forever") {
    Write(STD_OUTPUT_HANDLE, argc > 2 ? std::string(argv[2]) + "\n" : std::string("alive\n"));
    for (;;) Sleep(1000);
  }
  return 0;
}
