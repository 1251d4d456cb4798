/*
 * Gives Windows tests what they need to start programs, wait on them, find and drive their
 * windows, and keep pictures of the screen. Waiting comes in two forms: one sleeps between polls,
 * for windows of other processes, and one dispatches this thread's messages, for windows the test
 * hosts itself. Child processes go through one retrying start, used both by the long-lived process
 * object and by the run that captures output through two pipes. Captures pass through one routine
 * that copies from a device context into plain pixels, which can then be written as a bitmap file.
 * Failures are reported as false, null or empty results, not by exceptions of its own.
 */
#include "tests/support/wintest.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/support/utf8.h"

namespace wintest {

// Cuts the module path just after its last backslash: "C:\t\a.exe" gives "C:\t\". With no
// backslash, npos + 1 wraps to 0 and the result is empty.
std::string ExeDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::string FromUnixPath(const std::string& unixPath) {
  std::string s = "Z:" + unixPath;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// Dispatches nothing between polls, so a condition that depends on this thread's own windows
// handling posted messages belongs in PumpUntil.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20, 32 ms. The last call to `done` catches a condition that came true during the final
    // sleep.
    if (GetTickCount() - start >= timeoutMs) return done();
    Sleep(20);
  }
}

namespace {

// Takes and dispatches every message waiting for this thread.
void DispatchWaiting(HWND dialog) {
  MSG msg;
  // Looks without removing, because the target window has to be known before the character set for
  // the real removal can be chosen.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    // Taken and dispatched in the character set of the window it is for,
    // so that ANSI and UTF-16 windows each get their texts as they expect.
    bool wide = !msg.hwnd || IsWindowUnicode(msg.hwnd);
    // The message seen above may be gone by now, and then there is nothing left in `msg` to
    // dispatch.
    if (!(wide ? PeekMessageW : PeekMessageA)(&msg, nullptr, 0, 0, PM_REMOVE)) break;
    // A true result means the dialog has already handled the message; dispatching it as well would
    // deliver it twice.
    if (dialog && (wide ? IsDialogMessageW : IsDialogMessageA)(dialog, &msg)) continue;
    TranslateMessage(&msg);
    (wide ? DispatchMessageW : DispatchMessageA)(&msg);
  }
}

}  // namespace

// Messages are dispatched before `done` is asked, so even a timeout of 0 serves what is already
// waiting.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, HWND dialog) {
  DWORD start = GetTickCount();
  for (;;) {
    DispatchWaiting(dialog);
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    // Wakes early when a message arrives. The 20 ms limit makes `done` be asked again even when no
    // message comes, as for a condition changed by another process.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void Pump(DWORD ms, HWND dialog) {
  PumpUntil([] { return false; }, ms, dialog);
}

// Waits up to 2 seconds for the activation, then returns the focus whether or not it came; the
// result is null when this thread has no focus.
HWND FocusIn(HWND dialog) {
  if (GetActiveWindow() != dialog) {
    SetForegroundWindow(dialog);
    PumpUntil([&] { return GetActiveWindow() == dialog; }, 2000, dialog);
  }
  return GetFocus();
}

bool PointAt(HWND dialog, HWND control, POINT client) {
  POINT screen = client;
  ClientToScreen(control, &screen);
  bool clear = PumpUntil(
      [&] {
        if (GetActiveWindow() == dialog && WindowFromPoint(screen) == control) return true;
        SetForegroundWindow(dialog);
        // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only
        // the place in the window order changes.
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return false;
      },
      5000, dialog);
  SetCursorPos(screen.x, screen.y);
  // Sent directly, so the control has handled the move by the time this returns. Both the pointer
  // and the message go out even when the point never became clear; the caller learns that from the
  // result.
  SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
  return clear;
}

// Builds one memory block: a DROPFILES header, then each path with its terminating zero, then one
// more zero that ends the list. The paths "a" and "bc" take 1 + 2 + 3 = 6 characters.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
  size_t chars = 1;
  for (const std::wstring& p : paths) chars += p.size() + 1;
  // GHND zeroes the block, and the code below relies on it: it copies only the characters of each
  // path and steps over the terminators, which are already there.
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* out = reinterpret_cast<wchar_t*>(drop + 1);
  for (const std::wstring& p : paths) {
    std::copy(p.begin(), p.end(), out);
    out += p.size() + 1;
  }
  GlobalUnlock(mem);
  return static_cast<HDROP>(mem);
}

TempDir::TempDir() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // Shared by all objects in the process, so two of them, even on different threads, do not try
  // the same name.
  static LONG counter = 0;
  for (int i = 0; i < 1000; ++i) {
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "%svt-test-%lu-%ld-%d", base, GetCurrentProcessId(),
                  InterlockedIncrement(&counter), i);
    // Fails for a folder that already exists, so one left behind by an earlier process with the
    // same id is passed over and the next name is tried.
    if (CreateDirectoryA(name, nullptr)) {
      m_path = name;
      return;
    }
  }
}

TempDir::~TempDir() {
  // An empty path means no folder was created. Without this test RemoveTree would search "\*", the
  // root of the current drive.
  if (!m_path.empty()) RemoveTree(m_path);
}

// Empties the folder depth first, since RemoveDirectoryA removes only empty folders. Results for
// single entries are not looked at: whatever could not be deleted makes the final call, and so the
// result, fail.
bool RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA fd;
  if (fw::UniqueFind find(FindFirstFileA((path + "\\*").c_str(), &fd)); find) {
    do {
      if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
      std::string child = path + "\\" + fd.cFileName;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else {
        // DeleteFileA refuses read-only files, so the attribute is cleared first.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(find.get(), &fd));
  }
  return RemoveDirectoryA(path.c_str()) != FALSE;
}

std::string ReadFileText(const std::string& path) {
  std::string text;
  // Sharing read, write and delete lets the file be read while another process still has it open,
  // such as a log being written.
  fw::UniqueHandle f(CreateFileA(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  if (!f) return text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got) text.append(buf, got);
  return text;
}

namespace {

// CreateProcessW of `exe` with the command line `cmd`. Wine now and then
// fails to start a program on a busy machine, before any of the program's
// own code runs (seen once in several whole test runs, for RunCapture and for
// Process alike): such a start is said and tried again; a program that
// cannot start fails on the third.
bool CreateProcessTrying(const std::string& exe, const std::wstring& cmd, BOOL inherit, DWORD flags,
                         const std::string& cwd, STARTUPINFOW* si, PROCESS_INFORMATION* pi) {
  std::wstring wideExe = Utf8ToWide(exe), wideCwd = Utf8ToWide(cwd);
  for (int attempt = 1;; ++attempt) {
    // CreateProcessW may change the command line buffer it is given, so each attempt gets a fresh
    // copy.
    std::wstring line = cmd;
    if (CreateProcessW(wideExe.c_str(), &line[0], nullptr, nullptr, inherit, flags, nullptr,
                       cwd.empty() ? nullptr : wideCwd.c_str(), si, pi))
      return true;
    // Read before the message is printed, since that may itself change the last error.
    DWORD error = GetLastError();
    std::fprintf(stderr, "wintest: %s did not start (error %lu)%s\n", exe.c_str(), error,
                 attempt < 3 ? "; trying again" : "");
    if (attempt == 3) return false;
    Sleep(200);
  }
}

}  // namespace

bool Process::Start(const std::string& exe, const std::string& args, const std::string& cwd) {
  std::wstring cmd = L"\"" + Utf8ToWide(exe) + L"\"";
  // `args` is appended as it stands: an argument containing spaces must already be quoted by the
  // caller. Only the program path is quoted here.
  if (!args.empty()) cmd += L" " + Utf8ToWide(args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessTrying(exe, cmd, FALSE, 0, cwd, &si, &pi)) return false;
  fw::UniqueHandle thread(pi.hThread);
  m_process.reset(pi.hProcess);
  m_pid = pi.dwProcessId;
  return true;
}

bool Process::Running() const { return m_process && !Wait(0); }

// With no process started this counts as ended and returns at once. A wait of 0 ms only asks for
// the state, which is how Running uses it.
bool Process::Wait(DWORD ms) const {
  return !m_process || WaitForSingleObject(m_process.get(), ms) == WAIT_OBJECT_0;
}

// Meaningful once Wait has returned true: for a process still running, Windows reports
// STILL_ACTIVE (259) as the code.
DWORD Process::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(m_process.get(), &code);
  return code;
}

void Process::Kill() {
  if (Running()) {
    TerminateProcess(m_process.get(), 99);
    // TerminateProcess only begins the ending. Waiting gives the process time to be gone, so that
    // files it held can be deleted afterwards.
    Wait(5000);
  }
}

// The child does not outlive this object by design of the call: a test that returns early still
// ends what it started.
Process::~Process() { Kill(); }

std::wstring Utf8ToWide(const std::string& text) { return utf8::ToWide(text); }

bool RunCapture(const std::string& exe, const std::string& args, RunResult* result, DWORD timeoutMs,
                const std::string& cwd) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &sa, 0)) return false;
  fw::UniqueHandle outReader(outRead), outWriter(outWrite);
  if (!CreatePipe(&errRead, &errWrite, &sa, 0)) return false;
  fw::UniqueHandle errReader(errRead), errWriter(errWrite);
  // The pipes were created with every end inheritable; the child is meant to get only the write
  // ends.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring cmd = L"\"" + Utf8ToWide(exe) + L"\"";
  if (!args.empty()) cmd += L" " + Utf8ToWide(args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessTrying(exe, cmd, TRUE, CREATE_NO_WINDOW, cwd, &si, &pi)) return false;
  fw::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  outWriter.reset();  // the child holds the only write ends now
  errWriter.reset();
  result->output.clear();
  result->out.clear();
  result->err.clear();
  // Moves what is waiting in `pipe` into `into`; false when nothing was.
  auto drain = [&](HANDLE pipe, std::string* into) {
    // ReadFile on an empty pipe would block while a writer is open, so the amount waiting is asked
    // first. This keeps one silent stream from holding up the other, whose full pipe would in turn
    // stall the child.
    DWORD avail = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) || avail == 0) return false;
    char buf[4096];
    DWORD got = 0;
    if (!ReadFile(pipe, buf, sizeof buf, &got, nullptr) || got == 0) return false;
    into->append(buf, got);
    // The combined text is joined in the order of reading, in pieces of up to 4096 bytes, so lines
    // of the two streams may not stand in the order they were written.
    result->output.append(buf, got);
    return true;
  };
  DWORD start = GetTickCount();
  for (;;) {
    // Ended is enough: a process the child started (under Wine, the desktop
    // process a first window starts) may hold the write ends for good.
    // Checked before draining, so whatever the child wrote is read after it.
    bool ended = WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
    bool got = drain(outRead, &result->out);
    // `drain` must stand to the left of `||`: the other way round, standard error would be skipped
    // whenever standard output had data.
    got = drain(errRead, &result->err) || got;
    // Goes round until both pipes are empty, so a child that has ended with more than one buffer
    // of output is still read to its end.
    if (got) continue;
    if (ended) break;
    if (GetTickCount() - start > timeoutMs) {
      TerminateProcess(process.get(), 99);
      // What was read so far stays in `result`, for the caller's message; the exit code is not
      // filled in.
      return false;
    }
    Sleep(10);
  }
  WaitForSingleObject(process.get(), timeoutMs);
  GetExitCodeProcess(process.get(), &result->exitCode);
  return true;
}

namespace {
struct EnumState {
  DWORD pid;
  std::vector<HWND> found;
};
// Returns TRUE for windows of other processes too, since FALSE would stop the enumeration.
BOOL CALLBACK CollectWindow(HWND wnd, LPARAM lp) {
  auto* state = reinterpret_cast<EnumState*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == state->pid) state->found.push_back(wnd);
  return TRUE;
}
}  // namespace

std::vector<HWND> TopWindows(DWORD pid) {
  EnumState state{pid, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

// Lists the windows anew at each poll and takes the first that is visible and matches; null after
// the timeout. A title of "" differs from nullptr: it matches only a window without text.
HWND WaitForTopWindow(DWORD pid, const std::string& cls, const char* title, DWORD timeoutMs) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(pid)) {
          if (!IsWindowVisible(w)) continue;
          if (!cls.empty() && ClassName(w) != cls) continue;
          if (title && WindowText(w) != title) continue;
          found = w;
          return true;
        }
        return false;
      },
      timeoutMs);
  return found;
}

std::string WindowText(HWND wnd) {
  char buf[1024];
  // WM_GETTEXT works across processes, for controls too.
  LRESULT n = SendMessageA(wnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  // The count leaves out the terminating zero, so a longer text is cut to 1023 characters.
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

std::string ClassName(HWND wnd) {
  char buf[256];
  int n = GetClassNameA(wnd, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

// The message carries a pointer to a buffer of this process, which is not translated for a tree in
// another one. The zeroed buffer makes the result empty when the item cannot be read.
std::string TreeItemText(HWND tree, HTREEITEM item) {
  char text[MAX_PATH] = {};
  TVITEMA tvi{};
  tvi.mask = TVIF_TEXT;
  tvi.hItem = item;
  tvi.pszText = text;
  tvi.cchTextMax = MAX_PATH;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tvi));
  return text;
}

HWND FindControl(HWND top, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  // Goes through all descendants, where GetDlgItem would see only direct children. The first
  // window with the id ends the search, so a repeated id gives the first one enumerated.
  EnumChildWindows(
      top,
      [](HWND w, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        if (GetDlgCtrlID(w) != s->id) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool IsOfProgram(HWND wnd, const std::string& exePath) {
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  fw::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  char image[MAX_PATH * 2] = {};
  DWORD size = sizeof image;
  // Letter case is ignored but the form of the path is not: `exePath` must be the full path, as a
  // relative one would not match. `size` counts characters, including room for the terminator.
  return QueryFullProcessImageNameA(process.get(), 0, image, &size) &&
         lstrcmpiA(image, exePath.c_str()) == 0;
}

namespace {

// `width` x `height` pixels of `source` from (x, y).
Capture CaptureFrom(HDC source, int x, int y, int width, int height) {
  Capture cap;
  if (width <= 0 || height <= 0) return cap;
  cap.width = width;
  cap.height = height;
  fw::MemoryDC mem(source);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  // A negative height makes the first row in memory the top one, the order Capture keeps its
  // pixels in.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  fw::UniqueBitmap dib(CreateDIBSection(source, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Declared after the bitmap and the memory DC, so it is destroyed before either of them.
  fw::SelectGuard select(mem.get(), dib.get());
  BitBlt(mem.get(), 0, 0, width, height, source, x, y, SRCCOPY);
  // GDI may still hold the copy in its batch; it has to be carried out before the bits are read
  // directly.
  GdiFlush();
  cap.pixels.resize(static_cast<size_t>(width) * height);
  const auto* src = static_cast<const uint32_t*>(bits);
  // Rows of 32-bit pixels have no padding, so one running index covers the whole picture. The mask
  // clears the top byte, which BI_RGB leaves without meaning.
  for (size_t i = 0; i < cap.pixels.size(); ++i) cap.pixels[i] = src[i] & 0xFFFFFF;
  return cap;
}

}  // namespace

Capture CaptureScreenRect(const RECT& rect) {
  fw::WindowDC screen(nullptr);
  return CaptureFrom(screen.get(), rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top);
}

Capture CaptureWindowRect(HWND wnd, const RECT& rect) {
  // The top-level window's DC: its children drawn over it, as it shows them.
  HWND top = GetAncestor(wnd, GA_ROOT);
  RECT frame;
  if (top == nullptr || !GetWindowRect(top, &frame)) return Capture();
  fw::WholeWindowDC dc(top);
  // Turns screen coordinates into ones counted from the corner of the window's frame: a left edge
  // of 130 in a window at 100 becomes 30.
  return CaptureFrom(dc.get(), rect.left - frame.left, rect.top - frame.top, rect.right - rect.left,
                     rect.bottom - rect.top);
}

bool SaveBmp(const Capture& cap, const std::string& path) {
  // Rows in a BMP file are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and get 16,
  // while 4 pixels take 12 and need no padding.
  int stride = (cap.width * 3 + 3) & ~3;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride) * cap.height;
  ih.biSize = sizeof ih;
  ih.biWidth = cap.width;
  ih.biHeight = cap.height;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&ih, sizeof ih, 1, f);
  std::vector<unsigned char> row(static_cast<size_t>(stride));
  // A positive biHeight means the bottom row comes first, so the top-down capture is written
  // backwards.
  for (int y = cap.height - 1; y >= 0; --y) {
    for (int x = 0; x < cap.width; ++x) {
      uint32_t p = cap.at(x, y);
      // The file wants blue, green, red, the reverse of how 0x00RRGGBB reads.
      row[x * 3 + 0] = p & 0xFF;
      row[x * 3 + 1] = (p >> 8) & 0xFF;
      row[x * 3 + 2] = (p >> 16) & 0xFF;
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  // Closing writes out what is still buffered, so a full disk may show only here.
  return std::fclose(f) == 0;
}

// Returns the path of the picture, or an empty string when it could not be saved. The size asked
// for is that of the primary monitor.
std::string SaveScreenshot(const std::string& name) {
#ifdef VT_SCREENSHOT_DIR
  std::string dir = FromUnixPath(VT_SCREENSHOT_DIR);
#else
  std::string dir = ExeDir() + "screenshots";
#endif
  RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  std::string path = dir + "\\" + name + ".bmp";
  MakeFoldersFor(path);
  return SaveBmp(CaptureScreenRect(screen), path) ? path : std::string();
}

bool MakeFoldersFor(const std::string& file) {
  char full[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
  // When the buffer is too small the call returns the size it would need and no usable path.
  if (n == 0 || n >= sizeof full) return false;
  std::string path(full, n);
  size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos || slash < 3) return true;  // a drive's root
  // Each folder from the top down; those that are there already are fine.
  for (size_t at = path.find('\\', 3); at != std::string::npos && at <= slash;
       at = path.find('\\', at + 1)) {
    // For "C:\a\b\x.bmp" the backslashes at 4 and 6 give "C:\a" and then "C:\a\b". The search
    // starts at 3 to pass the drive's root and stops at the last backslash, so the file name never
    // becomes a folder.
    std::string folder = path.substr(0, at);
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

}  // namespace wintest
