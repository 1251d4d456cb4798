// Stand-ins for bin\mplayer.exe and bin\mencoder.exe in the encoder's queue
// tests. What they do depends on the first word of the source file's own text:
//   ok           identified as 640 x 360, 25 fps, 5 s; converted in 5 steps
//   unsupported  identification prints nothing useful (width 0)
//   broken       MEncoder prints some progress, then "Cannot open demuxer."
//   forever      MEncoder prints progress until it is ended
//   gated        MEncoder prints progress until the file <source>.go exists,
//                then ends as "ok" does
//   hanging      identification prints the values of "ok", then hangs until
//                it is ended
// MEncoder writes its -o file at its start, as the real one does.
//
// With relay\<its own file name> in its folder it is a slowed relay instead:
// it runs that program (the bridge to the real one) with its own arguments
// and passes its output on line by line, pausing after every status line, so
// that the percentages of a conversion reach the encoder over some seconds
// however fast the machine converts. It ends with the program's exit code
// once everything is passed on.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/support/cmdline.h"

namespace {

// MEncoder prints one status line per frame, a test clip's about 120 lines.
const DWORD kStatusLinePause = 40;

void Out(const std::string& text) {
  DWORD n = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n,
            nullptr);
}

std::string FirstWord(const std::wstring& path) {
  char buf[64] = {};
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    if (std::fscanf(f, "%63s", buf) != 1) buf[0] = '\0';
    std::fclose(f);
  }
  return buf;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Status(int p) {
  char line[96];
  std::snprintf(line, sizeof line, "Pos:   %d.0s    %3df (%2d%%)  25.00fps Trem:   0min   0mb\r",
                p / 20, p, p);
  Out(line);
  Sleep(150);
}

void Progress(int from, int to) {
  for (int p = from; p <= to; p += 20) Status(p);
}

int Relay(const std::wstring& program) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 0)) return 127;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write;
  si.hStdError = write;
  std::wstring line = L"\"" + program + L"\"" + cmdline::ArgumentsAfterProgram();
  std::vector<wchar_t> buf(line.begin(), line.end());
  buf.push_back(L'\0');
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(nullptr, buf.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return 127;
  }
  CloseHandle(pi.hThread);
  std::string pending;
  char bytes[4096];
  DWORD got = 0;
  while (ReadFile(read, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    pending.append(bytes, got);
    size_t end;
    while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
      std::string piece = pending.substr(0, end + 1);
      pending.erase(0, end + 1);
      Out(piece);
      if (piece.find("%)") != std::string::npos) Sleep(kStatusLinePause);
    }
  }
  Out(pending);
  CloseHandle(read);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 127;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  size_t slash = path.find_last_of(L'\\') + 1;
  std::wstring relay = path.substr(0, slash) + L"relay\\" + path.substr(slash);
  if (Exists(relay)) return Relay(relay);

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
  if (kind == "gated") {
    for (int p = 0; !Exists(source + L".go"); p = p < 80 ? p + 20 : 0) Status(p);
  }
  Progress(0, 99);
  Out("\nVideo stream: 1000.000 kbit/s\n");
  return 0;
}
