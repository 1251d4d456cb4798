// Stands in for bin\mplayer.exe in the encoder's preview under Wine, where
// the real MPlayer cannot draw into a Windows window.
//
// Without -wid it is the identification run: it runs the bridge (the real
// MPlayer) installed as identify\mplayer.exe beside it, with its own
// arguments and standard handles, and ends with its exit code.
//
// With "-vo NAME ... -wid HWND FILE" it plays FILE as MPlayer would inside
// that window: a child window of class and title "MPlayer - The Movie
// Player" filling it, "VO: [NAME] ..." once the output is open, status lines
// "A: ... V: <seconds> ..." as it plays, the right and left arrow keys
// (posted key-down messages) seek 10 s forward and back, the character q
// quits, and it ends by itself at the end of the file (not when its window
// goes with the one it was given: it has to be ended). The pictures are the
// file's real frames: Debian's ffprobe and ffmpeg decode them (10 per
// second, 320 pixels wide) into a temporary file that grows as they are
// decoded, the way the bridge hands output over.
//
// Environment:
//   VT_PREVIEW_<NAME>=colorspace   prints "Could not find matching colorspace"
//                    =error        prints "Error opening/initializing the selected video_out (-vo)
//                    device." =silent       never opens the output and prints nothing =nowindow
//                    opens the output but never shows its window
//     (NAME upper-cased: VT_PREVIEW_DIRECT3D, VT_PREVIEW_GL, VT_PREVIEW_GL2);
//     a failing player waits to be ended (at most 30 s).
//   VT_PREVIEW_LOG=FILE   appends "start NAME", "key right", "key left", "quit", "end".
//   VT_PREVIEW_SEEK=S     seconds an arrow key seeks (10 by default, as MPlayer);
//                         a test clip shorter than 10 s ends at the first seek
//                         forward and drops the keys that follow.
//   VT_PREVIEW_SPEED=F    plays F times as fast (1 by default); below 1 a short
//                         clip plays long enough for a slow machine's checks.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoder/engine/command.h"
#include "tests/support/cmdline.h"
#include "tests/support/unixrun.h"

namespace {

const int kFramesPerSecond = 10;
const int kFrameWidth = 320;
const double kDefaultSeekSeconds = 10.0;

void Out(const std::string& text) {
  DWORD n = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n,
            nullptr);
}

std::wstring Env(const std::wstring& name) {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

void Log(const std::string& line) {
  std::wstring file = Env(L"VT_PREVIEW_LOG");
  if (file.empty()) return;
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD n = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(h);
}

std::wstring Folder() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The identification run: the bridge with the same arguments and handles.
int Identify() {
  std::wstring line =
      L"\"" + Folder() + L"identify\\mplayer.exe\"" + cmdline::ArgumentsAfterProgram();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> buf(line.begin(), line.end());
  buf.push_back(L'\0');
  if (!CreateProcessW(nullptr, buf.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "preview_player: no identify\\mplayer.exe\n");
    return 127;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 127;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

// The decoded video: a file of 24-bit frames, top-down, growing while ffmpeg runs.
struct Video {
  int width = kFrameWidth, height = 0;
  double duration = 0;
  std::wstring framesFile;
  HANDLE frames = INVALID_HANDLE_VALUE;
  std::vector<unsigned char> frame;
  size_t FrameBytes() const { return static_cast<size_t>(width) * 3 * height; }
};

// ffprobe for the size and length, then ffmpeg in the background.
bool StartDecoding(const std::wstring& source, Video* v) {
  std::string src = unixrun::UnixPath(source);
  std::string info;
  const char* probe =
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height:format=duration "
      "-of default=nw=1 \"$0\"";
  if (!unixrun::RunShell(probe, {unixrun::Widen(src)}, &info, 20000)) return false;
  int w = 0, h = 0;
  for (size_t at = 0; at < info.size();) {
    size_t end = info.find('\n', at);
    std::string line = info.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::sscanf(line.c_str(), "width=%d", &w);
    std::sscanf(line.c_str(), "height=%d", &h);
    std::sscanf(line.c_str(), "duration=%lf", &v->duration);
    at = end == std::string::npos ? info.size() : end + 1;
  }
  if (w <= 0 || h <= 0) return false;
  v->height = (kFrameWidth * h / w + 1) / 2 * 2;
  v->framesFile = unixrun::TempFile(L"pvf");
  v->frames = CreateFileW(v->framesFile.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  char filter[96];
  std::snprintf(filter, sizeof filter, "fps=%d,scale=%d:%d", kFramesPerSecond, v->width, v->height);
  std::string decode = "exec ffmpeg -nostdin -v error -y -i \"$0\" -vf " + std::string(filter) +
                       " -an -f rawvideo -pix_fmt bgr24 " +
                       unixrun::ShellQuote(unixrun::UnixPath(v->framesFile)) + " 2>/dev/null";
  v->frame.assign(v->FrameBytes(), 0);
  return v->frames != INVALID_HANDLE_VALUE && unixrun::StartShell(decode, {unixrun::Widen(src)});
}

// Reads frame `index`, or the last one decoded while it is not there yet.
void ReadFrame(Video* v, long long index) {
  LARGE_INTEGER size{};
  GetFileSizeEx(v->frames, &size);
  long long decoded = size.QuadPart / static_cast<long long>(v->FrameBytes());
  if (decoded == 0) return;
  if (index >= decoded) index = decoded - 1;
  LARGE_INTEGER at;
  at.QuadPart = index * static_cast<long long>(v->FrameBytes());
  SetFilePointerEx(v->frames, at, nullptr, FILE_BEGIN);
  DWORD got = 0;
  ReadFile(v->frames, v->frame.data(), static_cast<DWORD>(v->frame.size()), &got, nullptr);
}

struct Player {
  Video video;
  HWND parent = nullptr;
  HWND wnd = nullptr;
  // Under Wine a child window of another process's window is not drawn on
  // screen; the pictures go to a pop-up of our own laid over the child,
  // owned by the top-level window it belongs to.
  HWND screen = nullptr;
  double position = 0;  // seconds
  DWORD lastTick = 0;
  bool quit = false;
  double seekSeconds = kDefaultSeekSeconds;  // VT_PREVIEW_SEEK
  double speed = 1;                          // VT_PREVIEW_SPEED
};
Player g_player;

LRESULT CALLBACK PlayerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Player& p = g_player;
  switch (msg) {
    case WM_KEYDOWN:
      if (wp == VK_RIGHT || wp == VK_LEFT) {
        Log(wp == VK_RIGHT ? "key right" : "key left");
        p.position += wp == VK_RIGHT ? p.seekSeconds : -p.seekSeconds;
        if (p.position < 0) p.position = 0;
      }
      return 0;
    case WM_CHAR:
      if (wp == 'q') {
        Log("quit");
        Out("\n\nExiting... (Quit)\n");
        p.quit = true;
        DestroyWindow(wnd);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      RECT rc;
      GetClientRect(wnd, &rc);
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      bi.bmiHeader.biWidth = p.video.width;
      bi.bmiHeader.biHeight = -p.video.height;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 24;
      bi.bmiHeader.biCompression = BI_RGB;
      SetStretchBltMode(dc, HALFTONE);
      StretchDIBits(dc, 0, 0, rc.right, rc.bottom, 0, 0, p.video.width, p.video.height,
                    p.video.frame.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      if (wnd == p.wnd) {
        if (p.screen) DestroyWindow(p.screen);
        // Gone with the window it was given (its owner closed) the player
        // has not been told to quit: it plays on until it is ended.
        if (p.quit) PostQuitMessage(0);
      }
      return 0;
    default:
      return DefWindowProcW(wnd, msg, wp, lp);
  }
}

void Tick() {
  Player& p = g_player;
  DWORD now = GetTickCount();
  p.position += (now - p.lastTick) / 1000.0 * p.speed;
  p.lastTick = now;
  if (p.position >= p.video.duration) {
    Log("end");
    Out("\n\nExiting... (End of file)\n");
    p.quit = true;
    DestroyWindow(p.wnd);
    return;
  }
  // The window fills the one it was given, as MPlayer's does.
  RECT parent, mine;
  GetClientRect(p.parent, &parent);
  GetClientRect(p.wnd, &mine);
  if (parent.right != mine.right || parent.bottom != mine.bottom)
    MoveWindow(p.wnd, 0, 0, parent.right, parent.bottom, FALSE);
  ReadFrame(&p.video, static_cast<long long>(p.position * kFramesPerSecond));
  InvalidateRect(p.wnd, nullptr, FALSE);
  if (p.screen) {
    RECT at;
    GetWindowRect(p.wnd, &at);
    bool shown = IsWindowVisible(p.wnd) && at.right > at.left && at.bottom > at.top &&
                 !IsIconic(GetAncestor(p.parent, GA_ROOT));
    SetWindowPos(p.screen, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOACTIVATE | SWP_NOZORDER | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    InvalidateRect(p.screen, nullptr, FALSE);
  }
  char line[160];
  std::snprintf(line, sizeof line,
                "A:%6.1f V:%6.1f A-V:  0.000 ct:  0.000   0/  0  0%%  0%%  0.0%% 0 0 \r",
                p.position, p.position);
  Out(line);
}

int Play(const std::wstring& vo, HWND parent, const std::wstring& file) {
  std::string name = unixrun::Narrow(vo);
  Log("start " + name);
  std::wstring upper = vo;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  std::wstring mode = Env(L"VT_PREVIEW_" + upper);
  Out("MPlayer stand-in for the preview\nPlaying " + unixrun::Narrow(file) + ".\n");
  if (mode == L"colorspace" || mode == L"error" || mode == L"silent") {
    if (mode == L"colorspace")
      Out("Could not find matching colorspace - retrying with -vf scale...\n");
    if (mode == L"error") Out("Error opening/initializing the selected video_out (-vo) device.\n");
    Sleep(30000);
    return 1;
  }
  Player& p = g_player;
  p.parent = parent;
  if (std::wstring seek = Env(L"VT_PREVIEW_SEEK"); !seek.empty())
    p.seekSeconds = _wtof(seek.c_str());
  if (std::wstring speed = Env(L"VT_PREVIEW_SPEED"); !speed.empty()) p.speed = _wtof(speed.c_str());
  if (!StartDecoding(file, &p.video)) {
    Out("Cannot open file\n");
    return 1;
  }
  char vo_line[160];
  std::snprintf(vo_line, sizeof vo_line, "VO: [%s] %dx%d => %dx%d Packed BGR24\n", name.c_str(),
                p.video.width, p.video.height, p.video.width, p.video.height);
  // MPlayer reports the output open before its window exists; the window
  // comes without notifying its parent, whose thread may be busy waiting.
  Out(vo_line);
  if (mode == L"nowindow") {
    Sleep(30000);
    return 1;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlayerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = kPlayerWindowName;
  RegisterClassW(&wc);
  RECT rc{};
  GetClientRect(parent, &rc);
  p.wnd = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kPlayerWindowName, kPlayerWindowName,
                          WS_CHILD | WS_VISIBLE, 0, 0, rc.right, rc.bottom, parent, nullptr,
                          wc.hInstance, nullptr);
  if (!p.wnd) return 1;
  p.screen =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPlayerWindowName, L"", WS_POPUP, 0, 0,
                      0, 0, GetAncestor(parent, GA_ROOT), nullptr, wc.hInstance, nullptr);
  p.lastTick = GetTickCount();
  SetTimer(nullptr, 0, 1000 / kFramesPerSecond, nullptr);
  MSG msg;
  while (!p.quit && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      Tick();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (p.video.frames != INVALID_HANDLE_VALUE) CloseHandle(p.video.frames);
  DeleteFileW(p.video.framesFile.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring vo, file;
  HWND wid = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"-vo" && i + 1 < argc) {
      vo = argv[++i];
    } else if (a == L"-wid" && i + 1 < argc) {
      wid = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[++i], nullptr, 10)));
    } else if (a == L"-font" || a == L"-vf" || a == L"-subcp" || a == L"-osdlevel") {
      ++i;
    } else if (!a.empty() && a[0] != L'-') {
      file = a;
    }
  }
  if (!wid) return Identify();
  return Play(vo, wid, file);
}
