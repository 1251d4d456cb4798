// A setup program for the demo: shows which setup the launcher started.
#include <windows.h>

#include <cstring>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, n);
  name = name.substr(name.find_last_of('\\') + 1);
  std::string text = "The launcher started " + name +
                     ".\n\nThis stands in for the real setup program in the demo.";
  MessageBoxA(nullptr, text.c_str(), "Demo setup", MB_OK | MB_ICONINFORMATION);
  return 0;
}
