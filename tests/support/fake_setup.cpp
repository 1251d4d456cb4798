// Stands in for a setup program started by the launcher. It appends
// "<its file name> <its process id>" to starts.log in the current directory,
// then runs until the event "vt_fake_setup_stop_<process id>" is set (or two
// minutes have passed, so a failed test leaves nothing behind).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 3;
  const char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;

  char eventName[64];
  std::snprintf(eventName, sizeof eventName, "vt_fake_setup_stop_%lu", GetCurrentProcessId());
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, eventName);

  HANDLE log = CreateFileA("starts.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log != INVALID_HANDLE_VALUE) {
    char line[MAX_PATH + 32];
    int len = std::snprintf(line, sizeof line, "%s %lu\r\n", name, GetCurrentProcessId());
    DWORD written = 0;
    WriteFile(log, line, static_cast<DWORD>(len), &written, nullptr);
    CloseHandle(log);
  }
  if (stop) {
    WaitForSingleObject(stop, 120000);
    CloseHandle(stop);
  }
  return 7;
}
