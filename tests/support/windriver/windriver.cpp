// The window driver: drives GUI programs from outside as a user would, for
// whole-program tests and demo scripts under Wine.
//
//   windriver [-t TIMEOUT_MS] COMMAND ARGS...      (windriver help: the list)
//
// WINDOW picks top-level windows: "0x1234" (a handle), or parts
// "class=CLS,pid=N,visible=0,title=TEXT" separated by commas (title last, so
// that it may hold commas); a text without "=" is a title. Only visible windows
// match unless visible=0. Commands that need one window wait for it up to the
// timeout (default 10000 ms).
// CONTROL picks a descendant of the window: a decimal control id,
// "text=LABEL", "class=CLS" (the first of that class) or "0x1234".
// Exit codes: 0 done, 1 not found / timed out / failed, 2 usage.
//
// The verbs that act as a user (click, post-click, mouse, drag, keys, chars)
// wait up to the timeout until a user could act: the target shown, neither it
// nor a window it lies in disabled (a modal window disables its owner), and
// for the mouse nothing else lying over the point; otherwise they fail (1)
// and say why. show waits until the window is in the state asked for.
// wait-exit waits for a process that exists: an id that names no process
// fails (1), since a process that has ended and that nothing holds open
// cannot be told from a wrong id (its exit code is lost with it). A caller
// that may come late keeps a handle of its own to the process.
//
// New commands: add a function to the part it belongs to (driver.h) and a
// line to kCommands.

#include <windows.h>
#include <shellapi.h>

#include <FreeImage.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "fw/handles.h"
#include "tests/support/windriver/driver.h"
#include "tests/support/wintest.h"

namespace windriver {
namespace {

// --- screenshots -------------------------------------------------------------

bool SavePicture(const wintest::Capture& cap, const std::string& path) {
  if (cap.width <= 0) return false;
  size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".bmp") return wintest::SaveBmp(cap, path);
  FreeImage_Initialise(FALSE);
  bool ok = false;
  if (FIBITMAP* bmp = FreeImage_Allocate(cap.width, cap.height, 24)) {
    for (int y = 0; y < cap.height; ++y) {
      BYTE* row = FreeImage_GetScanLine(bmp, cap.height - 1 - y);  // FreeImage is bottom-up
      for (int x = 0; x < cap.width; ++x) {
        uint32_t p = cap.at(x, y);
        row[x * 3 + FI_RGBA_BLUE] = p & 0xFF;
        row[x * 3 + FI_RGBA_GREEN] = (p >> 8) & 0xFF;
        row[x * 3 + FI_RGBA_RED] = (p >> 16) & 0xFF;
      }
    }
    ok = FreeImage_Save(FIF_PNG, bmp, path.c_str(), PNG_DEFAULT) != FALSE;
    FreeImage_Unload(bmp);
  }
  FreeImage_DeInitialise();
  return ok;
}

int Screenshot(const Args& a, bool clientOnly) {
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (a[0] != "screen") {
    HWND w = Target(Args(a.begin(), a.end() - 1));
    if (!w) return 1;
    RECT screen = r;
    if (clientOnly) {
      GetClientRect(w, &r);
      MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
    } else {
      GetWindowRect(w, &r);
    }
    IntersectRect(&r, &r, &screen);
  }
  Sleep(200);  // let a window that has just changed finish painting
  wintest::MakeFoldersFor(a.back());
  if (SavePicture(wintest::CaptureScreenRect(r), a.back())) return 0;
  Fail("cannot save \"%s\"", a.back());
  return 1;
}
int CmdScreenshot(const Args& a) { return Screenshot(a, false); }
// Without a window manager (a bare Xvfb) Wine draws no frames: the client
// area is what there is to see.
int CmdScreenshotClient(const Args& a) { return Screenshot(a, true); }

// --- processes ---------------------------------------------------------------

int CmdStart(const Args& a) {
  std::string args;
  for (size_t i = 1; i < a.size(); ++i) args += (i > 1 ? " \"" : "\"") + a[i] + "\"";
  std::string cmd = "\"" + a[0] + "\"" + (args.empty() ? "" : " " + args);
  // The program's standard handles go nowhere, so that a script reading the
  // driver's output does not wait for the program to end.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  fw::UniqueHandle nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                                   nullptr));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul.get();
  PROCESS_INFORMATION pi{};
  // Wine now and then fails to start a program on a busy machine (seen in
  // whole test runs with a core kept busy): tried three times, as the tests'
  // own starts are.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
    std::string line = cmd;
    started = CreateProcessA(a[0].c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &si, &pi);
    if (!started) {
      error = GetLastError();
      Sleep(200);
    }
  }
  nul.reset();
  if (!started) {
    return Fail("cannot start \"" + a[0] + "\" (Windows error " + std::to_string(error) + ")"), 1;
  }
  fw::UniqueHandle thread(pi.hThread), process(pi.hProcess);
  std::printf("%lu\n", pi.dwProcessId);
  return 0;
}

int CmdWaitExit(const Args& a) {
  long pid = 0;
  if (!ParseInt(a[0], &pid)) return Fail("bad process id \"%s\"", a[0]), 2;
  fw::UniqueHandle p(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!p) {
    // Ended with nothing holding it, or never there: the two look the same.
    Fail("no process %s (ended and let go, or a wrong id): its exit code is unknown", a[0]);
    return 1;
  }
  DWORD code = 0;
  bool ended = WaitForSingleObject(p.get(), g_timeout) == WAIT_OBJECT_0;
  if (ended) {
    GetExitCodeProcess(p.get(), &code);
    std::printf("%lu\n", code);
  } else {
    Fail("process %s is still running", a[0]);
  }
  return ended ? 0 : 1;
}

int CmdHelp(const Args&);

struct Command {
  const char* name;
  size_t minArgs;
  size_t maxArgs;
  int (*run)(const Args&);
  const char* usage;
};

const Command kCommands[] = {
    {"find", 1, 1, CmdFind, "WINDOW                 wait for it; print every match's handle"},
    {"gone", 1, 1, CmdGone, "WINDOW                 wait until no window matches"},
    {"windows", 1, 1, CmdWindows, "PID|all                list top-level windows"},
    {"children", 1, 1, CmdChildren, "WINDOW                 list its descendants"},
    {"info", 1, 2, CmdInfo, "WINDOW [CONTROL]       class, text, states, rectangles, styles"},
    {"text", 1, 2, CmdText, "WINDOW [CONTROL]       print the text"},
    {"wait-text", 2, 3, CmdWaitText, "WINDOW [CONTROL] TEXT  wait until the text is TEXT"},
    {"check", 2, 2, CmdCheck, "WINDOW CONTROL         print the check state (0, 1, 2)"},
    {"rect", 1, 2, CmdRect, "WINDOW [CONTROL]       screen rectangle: x y width height"},
    {"client", 1, 2, CmdClient, "WINDOW [CONTROL]       client area on screen: x y width height"},
    {"click", 2, 2, CmdClick,
     "WINDOW CONTROL         click a button (BM_CLICK) a user could click"},
    {"post-click", 2, 2, CmdPostClick,
     "WINDOW CONTROL         post BM_CLICK, do not wait for its handling"},
    {"mouse", 1, 4, CmdMouse,
     "WINDOW [CONTROL] [at=X,Y] [button=left|right|double]  real mouse click (client X,Y; "
     "default the centre)"},
    {"drag", 3, 3, CmdDrag,
     "WINDOW X,Y X2,Y2       drag with the left button (window coordinates)"},
    {"keys", 2, 32, CmdKeys,
     "WINDOW KEY...          activate and type keys: ESC, ENTER, A, F4, ALT+F4"},
    {"chars", 2, 3, CmdChars, "WINDOW [CONTROL] TEXT  post WM_CHAR for each character"},
    {"command", 2, 2, CmdCommand, "WINDOW ID              choose menu command ID (WM_COMMAND)"},
    {"syscommand", 2, 2, CmdSysCommand, "WINDOW ID              choose system-menu command ID"},
    {"drop", 2, 32, CmdDrop, "WINDOW FILE...         drop files on it (WM_DROPFILES)"},
    {"close", 1, 1, CmdClose, "WINDOW                 ask it to close (WM_CLOSE)"},
    {"resize", 3, 3, CmdResize, "WINDOW WIDTH HEIGHT    set the window size"},
    {"show", 2, 2, CmdShow, "WINDOW min|max|restore"},
    {"screenshot", 2, 3, CmdScreenshot, "WINDOW [CONTROL] FILE | screen FILE  save .png or .bmp"},
    {"screenshot-client", 2, 3, CmdScreenshotClient, "WINDOW [CONTROL] FILE  the client area only"},
    {"start", 1, 32, CmdStart,
     "PROGRAM [ARGS...]      start a program; print its process id (from a shell under Wine,\n"
     "                    read it from a file: the wineserver keeps a pipe open)"},
    {"wait-exit", 1, 1, CmdWaitExit,
     "PID                    wait for its end; print its exit code (a PID naming no process\n"
     "                    fails: an ended process nothing holds is lost)"},
    {"rows", 2, 2, CmdRows,
     "WINDOW CONTROL         list-view rows: check state, then the columns (tabs)"},
    {"select-row", 3, 3, CmdSelectRow, "WINDOW CONTROL ROW     select a list-view row"},
    {"check-row", 4, 4, CmdCheckRow, "WINDOW CONTROL ROW 0|1 uncheck or check a list-view row"},
    {"tree-selected", 1, 2, CmdTreeSelected,
     "WINDOW [CONTROL]       print a tree view's selected item"},
    {"browse-select", 2, 2, CmdBrowseSelect,
     "WINDOW PATH            select PATH in a shell folder picker"},
    {"help", 0, 0, CmdHelp, "                       this list"},
};

int CmdHelp(const Args&) {
  std::printf("usage: windriver [-t TIMEOUT_MS] COMMAND ARGS...\n");
  for (const Command& c : kCommands) std::printf("  %-17s %s\n", c.name, c.usage);
  std::printf(
      "WINDOW: 0xHANDLE | TITLE | class=CLS,pid=N,visible=0,title=TEXT\n"
      "CONTROL: ID | text=LABEL | class=CLS | 0xHANDLE\n"
      "The input verbs wait until a user could act (shown, enabled, not covered)\n"
      "and fail when they cannot.\n");
  return 0;
}

}  // namespace
}  // namespace windriver

int main() {
  using namespace windriver;
  // The arguments as UTF-8, whatever the system's code page (file names in Korean).
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  Args args;
  for (int i = 1; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(arg);
  }
  LocalFree(argv);  // CommandLineToArgvW's one block
  if (args.size() >= 2 && args[0] == "-t") {
    long t = 0;
    if (!ParseInt(args[1], &t) || t < 0) return CmdHelp(args), 2;
    g_timeout = static_cast<DWORD>(t);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return CmdHelp(args), 2;
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    Args rest(args.begin() + 1, args.end());
    if (rest.size() < c.minArgs || rest.size() > c.maxArgs) {
      std::fprintf(stderr, "usage: windriver %s %s\n", c.name, c.usage);
      return 2;
    }
    int code = c.run(rest);
    std::fflush(stdout);
    return code;
  }
  std::fprintf(stderr, "windriver: unknown command \"%s\"\n", args[0].c_str());
  return 2;
}