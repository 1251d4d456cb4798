// Stand-in children for the encoder's queue tests, copied as bin\mplayer.exe
// and bin\mencoder.exe. What they do depends on the first word of the source
// file's own text:
//   ok           identified as 640 x 360, 25 fps, 5 s; converted in 5 steps
//   unsupported  identification prints nothing useful (width 0)
//   broken       MEncoder prints some progress, then "Cannot open demuxer."
//   forever      MEncoder prints progress until it is ended
//   hanging      identification prints the values of "ok", then hangs until
//                it is ended
// MEncoder writes its -o file at its start, as the real one does.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void Out(const std::string& text) {
  DWORD n = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

std::string FirstWord(const std::wstring& path) {
  char buf[64] = {};
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    if (std::fscanf(f, "%63s", buf) != 1) buf[0] = '\0';
    std::fclose(f);
  }
  return buf;
}

void Progress(int from, int to) {
  for (int p = from; p <= to; p += 20) {
    char line[96];
    std::snprintf(line, sizeof line, "Pos:   %d.0s    %3df (%2d%%)  25.00fps Trem:   0min   0mb\r", p / 20,
                  p, p);
    Out(line);
    Sleep(150);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  bool encoder = std::wcsstr(self, L"mencoder") != nullptr;
  if (!encoder) {  // identification: the file is the last argument
    std::string kind = argc > 1 ? FirstWord(argv[argc - 1]) : "";
    if (kind == "unsupported") {
      Out("\n");
      return 1;
    }
    Out("ID_VIDEO_WIDTH=640\nID_VIDEO_HEIGHT=360\nID_VIDEO_FPS=25.000\nID_LENGTH=5.00\n");
    if (kind == "hanging") Sleep(INFINITE);
    return 0;
  }
  std::wstring source = argc > 1 ? argv[1] : L"";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"-o")
      if (FILE* f = _wfopen(argv[i + 1], L"wb")) {
        std::fputs("RIFF", f);
        std::fclose(f);
      }
  std::string kind = FirstWord(source);
  Out("MEncoder stand-in\n");
  if (kind == "broken") {
    Progress(0, 20);
    Out("\nCannot open demuxer.\n");
    return 1;
  }
  if (kind == "forever") {
    for (;;) Progress(0, 80);
  }
  Progress(0, 99);
  Out("\nVideo stream: 1000.000 kbit/s\n");
  return 0;
}
