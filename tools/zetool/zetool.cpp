// zetool: the encoder's engine from the command line. Like Zephra Encoder it
// runs bin\mplayer.exe and bin\mencoder.exe from its own folder.
//   zetool identify FILE
//   zetool convert [--quality high|normal|low] FILE...
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "encoder/app/appfolder.h"
#include "encoder/engine/command.h"
#include "encoder/engine/conversion.h"
#include "encoder/engine/redirector.h"
#include "fw/handles.h"

namespace {

// Parses the command line and either prints one line of facts about a video or converts a list of
// files one after another. For each file CommandConvert starts the engine, then waits on two
// events: one set by the engine through ConsoleHost's FinishedEvent, the other by the Ctrl+C
// handler. Between waits it polls the encoder's percentage and prints it through Out, which suits
// the text to a console or a redirected stream. Exit codes are 0 for full success, 1 for a failed
// or cancelled run and 2 for a wrong command line.
int Usage() {
  std::fwprintf(stderr,
                L"usage: zetool identify FILE\n"
                L"       zetool convert [--quality high|normal|low] FILE...\n");
  return 2;
}

// Console output in the console's own way: wide text to a console, ANSI
// text otherwise.
void Out(const std::wstring& text) {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode, n;
  if (GetConsoleMode(h, &mode)) {
    WriteConsoleW(h, text.c_str(), static_cast<DWORD>(text.size()), &n, nullptr);
  } else {
    // The first call only measures. Both calls pass an explicit length, so no terminator is
    // counted or written.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
    std::string s(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &s[0], bytes,
                        nullptr, nullptr);
    WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
  }
}

bool IsConsole() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::wstring FullPath(const wchar_t* path) {
  wchar_t buf[32768];
  DWORD n = GetFullPathNameW(path, 32768, buf, nullptr);
  // On success n is the length without the terminator; if the buffer is too small it is the size
  // needed, and on failure 0. In the last two cases the path is used as given.
  return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring(path);
}

int CommandIdentify(const wchar_t* file) {
  CRedirMediaInfo info;
  if (!IdentifyVideo(GetAppFolder(), FullPath(file), info)) {
    std::fwprintf(stderr, L"zetool: cannot start %lsbin\\mplayer.exe\n", GetAppFolder().c_str());
    return 1;
  }
  wchar_t line[128];
  // The fields are atomics, which cannot go through a variadic call, hence the explicit loads.
  std::swprintf(line, 128, L"%d %d %.3f %d\n", info.m_nWidth.load(), info.m_nHeight.load(),
                info.m_dFrameRate.load(), info.m_nLength.load());
  Out(line);
  // The line is printed even when nothing was recognised, so a script must look at the exit code.
  // A zero height alone does not count as failure.
  return info.m_nWidth && info.m_nLength && info.m_dFrameRate > 0 ? 0 : 1;
}

// The converter's owner window: WM_ENCODE_FINISHED sets an event.
class FinishedEvent : public MessagePoster {
 public:
  // Manual reset: once set, the event stays set until Reset, so a finish that comes before the
  // wait begins is not lost.
  FinishedEvent() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  void Post(unsigned message) override {
    if (message == WM_ENCODE_FINISHED) SetEvent(m_event.get());
  }
  HANDLE Handle() const { return m_event.get(); }
  void Reset() { ResetEvent(m_event.get()); }

 private:
  fw::UniqueHandle m_event;
};

// Supplies the engine with a fixed quality and somewhere to post its finish message. The display
// hooks do nothing because CommandConvert reads the progress from the encoder itself.
class ConsoleHost : public ConversionHost {
 public:
  explicit ConsoleHost(int quality) : m_quality(quality) {}
  int UpdateQualityIndex() override { return m_quality; }
  void SetDisplayedLength(int) override {}
  void SetOutputFolder(const std::wstring&) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void ShowReinstallMessage() override {
    std::fwprintf(stderr, L"After reinstalling the program, please try again!\n");
  }
  MessagePoster* OwnerWindow() override { return &finished; }
  FinishedEvent finished;

 private:
  int m_quality;
};

// Ctrl+C: end the running MEncoder and remove its half-written output.
std::atomic<HANDLE> g_stop{nullptr};
// Windows runs this on a thread of its own, so it only signals and leaves the clean-up to the loop
// in CommandConvert. Returning TRUE keeps the default handler from ending the process before that.
BOOL WINAPI OnCtrl(DWORD) {
  SetEvent(g_stop.load());
  return TRUE;
}

void ShowProgress(int percent, bool console) {
  // Remembered across calls and across files, so an unchanged percentage prints nothing. Polling
  // four times a second would otherwise fill a log with repeated lines.
  static int last = -1;
  if (percent == last) return;
  last = percent;
  wchar_t text[96];
  if (console) {
    wchar_t bar[41];
    // Integer arithmetic fills the bar: 50% gives 20 marks, 99% gives 39, and only 100% fills all
    // 40.
    for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? L'#' : L'.';
    bar[40] = 0;
    std::swprintf(text, 96, L"\r[%ls] %3d%%", bar, percent);
  } else {
    std::swprintf(text, 96, L"%d%%\n", percent);
  }
  Out(text);
}

int CommandConvert(int quality, const std::vector<std::wstring>& files) {
  // Kept to the process's end: the Ctrl+C handler may set it any time.
  static fw::UniqueHandle stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE stop = stopEvent.get();
  // Stored before the handler is installed, so the handler never finds a null event.
  g_stop = stop;
  SetConsoleCtrlHandler(OnCtrl, TRUE);
  bool console = IsConsole();
  std::wstring app = GetAppFolder();
  CRedirMediaInfo info;
  CDemoRedirector encoder;
  ConsoleHost host(quality);
  int converted = 0, ok = 0;
  for (const std::wstring& file : files) {
    std::wstring path = FullPath(file.c_str());
    // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    Out(L"\n" + name + L" file converting...");
    // Must come before the start: the event is still set from the previous file, and resetting it
    // afterwards could wipe out a quick finish.
    host.finished.Reset();
    if (StartConversion(path, info, encoder, host, app) != kConversionStarted) {
      Out(L"Unsupported file.\n");
      // A refused file raises neither counter, so it still makes the final exit code 1.
      continue;
    }
    Out(L"\n");
    std::wstring output = MakeConversionPaths(path).outputPath;
    HANDLE waits[2] = {host.finished.Handle(), stop};
    for (;;) {
      // The timeout keeps the progress moving. If both events are set the lower index wins, so a
      // finished file is reported as finished; stop stays set and ends the next file's wait.
      DWORD w = WaitForMultipleObjects(2, waits, FALSE, 250);
      ShowProgress(encoder.m_nPercent, console);
      if (w == WAIT_OBJECT_0) break;
      if (w == WAIT_OBJECT_0 + 1) {
        // Loaded once, so the null test and the terminate call use the same handle.
        HANDLE child = encoder.m_hChildProcess.load();
        if (child) TerminateProcess(child, 0);
        encoder.ReleaseChild();
        DeleteFileW(output.c_str());
        Out(L"\nConversion has been canceled.\n");
        return 1;
      }
    }
    // Let the reader thread finish its run before the next one.
    for (int i = 0; i < 100 && encoder.m_dwThreadId != 0; ++i) Sleep(20);
    // Counts runs that ended, whether they succeeded or not; ok counts the successes. With one
    // good and one refused file the tail says 1, while the exit code is 1 because ok is 1 of 2.
    ++converted;
    if (encoder.m_bSucceeded) {
      ShowProgress(100, console);
      // The console bar ends without a newline, so one is needed first; redirected percentage
      // lines already end with theirs.
      Out(console ? L"\nOK.\n" : L"OK.\n");
      ++ok;
    } else {
      Out(console ? L"\nFailed.\n" : L"Failed.\n");
    }
  }
  wchar_t tail[64];
  std::swprintf(tail, 64, L"\n%d file(s) converted.\n", converted);
  Out(tail);
  return ok == static_cast<int>(files.size()) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  std::wstring cmd = argv[1];
  if (cmd == L"identify" && argc == 3) return CommandIdentify(argv[2]);
  if (cmd == L"convert") {
    int quality = 1;
    std::vector<std::wstring> files;
    for (int i = 2; i < argc; ++i) {
      std::wstring a = argv[i];
      // The option may stand anywhere among the files, and the last one applies to all of them,
      // since converting starts only after the whole line is parsed.
      if (a == L"--quality" && i + 1 < argc) {
        std::wstring q = argv[++i];
        if (q == L"high")
          quality = 0;
        else if (q == L"normal")
          quality = 1;
        else if (q == L"low")
          quality = 2;
        else
          return Usage();
      } else {
        files.push_back(a);
      }
    }
    if (files.empty()) return Usage();
    return CommandConvert(quality, files);
  }
  return Usage();
}
