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
// New commands: add a function and a line to kCommands.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <FreeImage.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/wintest.h"

namespace {

DWORD g_timeout = 10000;

using Args = std::vector<std::string>;

void Fail(const char* fmt, const std::string& what) {
  std::fprintf(stderr, "windriver: ");
  std::fprintf(stderr, fmt, what.c_str());
  std::fprintf(stderr, "\n");
}
void Fail(const std::string& message) { std::fprintf(stderr, "windriver: %s\n", message.c_str()); }

bool ParseInt(const std::string& s, long* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  *value = v;
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

HWND ParseHandle(const std::string& s) {
  if (!StartsWith(s, "0x")) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(s.c_str(), nullptr, 16)));
}

std::string Hex(HWND wnd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(wnd)));
  return buf;
}

// Window text that does not hang on a busy window.
std::string Text(HWND wnd) {
  char buf[1024];
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf),
                           SMTO_ABORTIFHUNG, 2000, &n))
    return std::string();
  return std::string(buf, n);
}

// --- finding windows -------------------------------------------------------

struct WindowQuery {
  HWND hwnd = nullptr;
  std::string cls;
  bool hasTitle = false;
  std::string title;
  DWORD pid = 0;
  bool visibleOnly = true;
};

bool ParseWindowQuery(const std::string& s, WindowQuery* query) {
  if (HWND h = ParseHandle(s)) {
    query->hwnd = h;
    return true;
  }
  if (s.find('=') == std::string::npos) {
    query->hasTitle = true;
    query->title = s;
    return true;
  }
  size_t pos = 0;
  while (pos <= s.size()) {
    std::string rest = s.substr(pos);
    if (StartsWith(rest, "title=")) {
      query->hasTitle = true;
      query->title = rest.substr(6);
      return true;
    }
    size_t comma = s.find(',', pos);
    std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    long v = 0;
    if (StartsWith(part, "class="))
      query->cls = part.substr(6);
    else if (StartsWith(part, "pid=") && ParseInt(part.substr(4), &v))
      query->pid = static_cast<DWORD>(v);
    else if (part == "visible=0")
      query->visibleOnly = false;
    else if (part == "visible=1")
      query->visibleOnly = true;
    else
      return false;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

bool Matches(const WindowQuery& query, HWND w) {
  if (query.visibleOnly && !IsWindowVisible(w)) return false;
  if (query.pid) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != query.pid) return false;
  }
  if (!query.cls.empty() && wintest::ClassName(w) != query.cls) return false;
  if (query.hasTitle && Text(w) != query.title) return false;
  return true;
}

std::vector<HWND> MatchingWindows(const WindowQuery& query) {
  std::vector<HWND> found;
  if (query.hwnd) {
    if (IsWindow(query.hwnd)) found.push_back(query.hwnd);
    return found;
  }
  struct State {
    const WindowQuery* query;
    std::vector<HWND>* found;
  } state{&query, &found};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* st = reinterpret_cast<State*>(lp);
        if (Matches(*st->query, w)) st->found->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&state));
  return found;
}

// The first window matching `arg`, waiting up to the timeout.
HWND FindWindowArg(const std::string& arg) {
  WindowQuery query;
  if (!ParseWindowQuery(arg, &query)) {
    Fail("bad window \"%s\"", arg);
    return nullptr;
  }
  HWND found = nullptr;
  wintest::WaitUntil(
      [&] {
        std::vector<HWND> all = MatchingWindows(query);
        found = all.empty() ? nullptr : all.front();
        return found != nullptr;
      },
      g_timeout);
  if (!found) Fail("no window \"%s\"", arg);
  return found;
}

// A descendant of `parent` named by `arg` (see CONTROL above).
HWND FindControl(HWND parent, const std::string& arg) {
  if (HWND h = ParseHandle(arg)) return IsWindow(h) ? h : nullptr;
  struct State {
    long id = -1;
    std::string text, cls;
    HWND found = nullptr;
  } st;
  if (StartsWith(arg, "text="))
    st.text = arg.substr(5);
  else if (StartsWith(arg, "class="))
    st.cls = arg.substr(6);
  else if (!ParseInt(arg, &st.id)) {
    Fail("bad control \"%s\"", arg);
    return nullptr;
  }
  wintest::WaitUntil(
      [&] {
        EnumChildWindows(
            parent,
            [](HWND w, LPARAM lp) -> BOOL {
              auto* s = reinterpret_cast<State*>(lp);
              bool hit = s->id >= 0 ? GetDlgCtrlID(w) == s->id
                         : !s->cls.empty() ? wintest::ClassName(w) == s->cls
                                           : Text(w) == s->text;
              if (hit) s->found = w;
              return !hit;
            },
            reinterpret_cast<LPARAM>(&st));
        return st.found != nullptr;
      },
      g_timeout);
  if (!st.found) Fail("no control \"%s\"", arg);
  return st.found;
}

// WINDOW [CONTROL]: the control when given, else the window.
HWND Target(const Args& a, size_t i = 0) {
  HWND w = FindWindowArg(a[i]);
  if (!w || a.size() <= i + 1) return w;
  return FindControl(w, a[i + 1]);
}

// Why a user could not act on `w` now; empty when they could.
std::string Unusable(HWND w) {
  if (!IsWindow(w)) return "is gone";
  if (!IsWindowVisible(w)) return "is not shown";
  HWND root = GetAncestor(w, GA_ROOT);
  for (HWND h = w; h; h = h == root ? nullptr : GetAncestor(h, GA_PARENT))
    if (!IsWindowEnabled(h)) return h == w ? "is disabled" : "lies in a disabled window " + Hex(h);
  return "";
}

// Waits up to the timeout until a user could act on `w` (named `name` in
// the message when they cannot).
bool WaitUsable(HWND w, const std::string& name) {
  std::string why;
  if (wintest::WaitUntil([&] { return (why = Unusable(w)).empty(); }, g_timeout)) return true;
  Fail("\"" + name + "\" (" + Hex(w) + ") " + why);
  return false;
}

void PrintRect(const RECT& r) {
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// --- input ------------------------------------------------------------------

// Brings the window `wnd` lies in to the foreground, where input goes;
// false when it does not get there within the timeout.
bool Activate(HWND wnd) {
  HWND top = GetAncestor(wnd, GA_ROOT);
  SetForegroundWindow(top);
  BringWindowToTop(top);
  if (wintest::WaitUntil([&] { return GetForegroundWindow() == top; }, g_timeout)) return true;
  Fail(Hex(top) + " does not come to the foreground (" + Hex(GetForegroundWindow()) + " is there)");
  return false;
}

// Waits until the screen point shows `wnd` or one of its descendants, not
// another window lying over it.
bool WaitPointShows(HWND wnd, POINT p) {
  HWND at = nullptr;
  auto shows = [&] {
    at = WindowFromPoint(p);
    return at == wnd || IsChild(wnd, at);
  };
  if (wintest::WaitUntil(shows, g_timeout)) return true;
  Fail("at " + std::to_string(p.x) + "," + std::to_string(p.y) + " lies " + Hex(at) + " (\"" +
       wintest::ClassName(at) + "\"), not " + Hex(wnd));
  return false;
}

bool MouseAt(int x, int y, DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
  bool sent = SendInput(1, &in, sizeof in) == 1;
  Sleep(30);
  return sent;
}

// "X,Y" into a point.
bool ParsePoint(const std::string& s, POINT* p) {
  size_t comma = s.find(',');
  long x = 0, y = 0;
  if (comma == std::string::npos || !ParseInt(s.substr(0, comma), &x) ||
      !ParseInt(s.substr(comma + 1), &y))
    return false;
  p->x = x;
  p->y = y;
  return true;
}

struct KeyName {
  const char* name;
  WORD vk;
};
const KeyName kKeys[] = {
    {"ESC", VK_ESCAPE}, {"ENTER", VK_RETURN}, {"TAB", VK_TAB},       {"SPACE", VK_SPACE},
    {"BACK", VK_BACK},  {"DEL", VK_DELETE},   {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},
    {"UP", VK_UP},      {"DOWN", VK_DOWN},    {"HOME", VK_HOME},     {"END", VK_END},
    {"ALT", VK_MENU},   {"CTRL", VK_CONTROL}, {"SHIFT", VK_SHIFT},   {"APPS", VK_APPS},
};

// "ESC", "A", "F4", "ALT+F4", "CTRL+A" into virtual keys (modifiers first).
bool ParseKeys(const std::string& s, std::vector<WORD>* keys) {
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t plus = s.find('+', pos);
    std::string part = s.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
    WORD vk = 0;
    for (const KeyName& k : kKeys)
      if (part == k.name) vk = k.vk;
    if (!vk && part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0])))
      vk = static_cast<WORD>(std::toupper(static_cast<unsigned char>(part[0])));
    long f = 0;
    if (!vk && part.size() > 1 && part[0] == 'F' && ParseInt(part.substr(1), &f) && f >= 1 &&
        f <= 24)
      vk = static_cast<WORD>(VK_F1 + f - 1);
    if (!vk) return false;
    keys->push_back(vk);
    if (plus == std::string::npos) break;
    pos = plus + 1;
  }
  return !keys->empty();
}

bool SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  bool sent = SendInput(1, &in, sizeof in) == 1;
  Sleep(20);
  return sent;
}

// --- screenshots -------------------------------------------------------------

bool SavePicture(const wintest::Capture& cap, const std::string& path) {
  if (cap.width <= 0) return false;
  size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".bmp") return wintest::SaveBmp(cap, path);
  FreeImage_Initialise(FALSE);
  FIBITMAP* bmp = FreeImage_Allocate(cap.width, cap.height, 24);
  bool ok = false;
  if (bmp) {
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

// --- commands ----------------------------------------------------------------

int CmdFind(const Args& a) {
  WindowQuery query;
  if (!ParseWindowQuery(a[0], &query)) return Fail("bad window \"%s\"", a[0]), 2;
  std::vector<HWND> all;
  wintest::WaitUntil([&] { return !(all = MatchingWindows(query)).empty(); }, g_timeout);
  for (HWND w : all) std::printf("%s\n", Hex(w).c_str());
  if (all.empty()) Fail("no window \"%s\"", a[0]);
  return all.empty() ? 1 : 0;
}

int CmdGone(const Args& a) {
  WindowQuery query;
  if (!ParseWindowQuery(a[0], &query)) return Fail("bad window \"%s\"", a[0]), 2;
  if (wintest::WaitUntil([&] { return MatchingWindows(query).empty(); }, g_timeout)) return 0;
  Fail("window \"%s\" is still there", a[0]);
  return 1;
}

int CmdWindows(const Args& a) {
  long pid = 0;
  if (a[0] != "all" && !ParseInt(a[0], &pid)) return Fail("bad process id \"%s\"", a[0]), 2;
  WindowQuery query;
  query.visibleOnly = false;
  query.pid = static_cast<DWORD>(pid);
  for (HWND w : MatchingWindows(query)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    RECT r;
    GetWindowRect(w, &r);
    std::printf("%s pid=%lu visible=%d rect=%ld,%ld,%ld,%ld class=\"%s\" title=\"%s\"\n",
                Hex(w).c_str(), owner, IsWindowVisible(w) ? 1 : 0, r.left, r.top,
                r.right - r.left, r.bottom - r.top, wintest::ClassName(w).c_str(),
                Text(w).c_str());
  }
  return 0;
}

int CmdChildren(const Args& a) {
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  EnumChildWindows(
      w,
      [](HWND c, LPARAM) -> BOOL {
        RECT r;
        GetWindowRect(c, &r);
        std::printf("%s id=%d visible=%d rect=%ld,%ld,%ld,%ld class=\"%s\" text=\"%s\"\n",
                    Hex(c).c_str(), GetDlgCtrlID(c), IsWindowVisible(c) ? 1 : 0, r.left, r.top,
                    r.right - r.left, r.bottom - r.top, wintest::ClassName(c).c_str(),
                    Text(c).c_str());
        return TRUE;
      },
      0);
  return 0;
}

int CmdInfo(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  RECT r, c;
  GetWindowRect(w, &r);
  GetClientRect(w, &c);
  LONG style = GetWindowLongA(w, GWL_STYLE), ex = GetWindowLongA(w, GWL_EXSTYLE);
  DWORD_PTR check = 0;
  SendMessageTimeoutA(w, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  std::printf("hwnd=%s\npid=%lu\nclass=%s\nid=%d\ntext=%s\nvisible=%d\nenabled=%d\ntopmost=%d\n"
              "iconic=%d\nzoomed=%d\ncheck=%d\nrect=%ld %ld %ld %ld\nclient=%ld %ld\n"
              "style=0x%08lx\nexstyle=0x%08lx\n",
              Hex(w).c_str(), pid, wintest::ClassName(w).c_str(), GetDlgCtrlID(w),
              Text(w).c_str(),
              IsWindowVisible(w) ? 1 : 0, IsWindowEnabled(w) ? 1 : 0,
              (ex & WS_EX_TOPMOST) ? 1 : 0, IsIconic(w) ? 1 : 0, IsZoomed(w) ? 1 : 0,
              static_cast<int>(check), r.left, r.top, r.right - r.left, r.bottom - r.top,
              c.right, c.bottom, static_cast<unsigned long>(style),
              static_cast<unsigned long>(ex));
  return 0;
}

int CmdText(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  std::printf("%s\n", Text(w).c_str());
  return 0;
}

int CmdWaitText(const Args& a) {
  HWND w = Target(Args(a.begin(), a.end() - 1));
  if (!w) return 1;
  const std::string& want = a.back();
  if (wintest::WaitUntil([&] { return Text(w) == want; }, g_timeout)) return 0;
  std::fprintf(stderr, "windriver: text is \"%s\", not \"%s\"\n", Text(w).c_str(), want.c_str());
  return 1;
}

int CmdCheck(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  DWORD_PTR check = 0;
  if (!SendMessageTimeoutA(w, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check)) return 1;
  std::printf("%d\n", static_cast<int>(check));
  return 0;
}

int CmdRect(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  RECT r;
  GetWindowRect(w, &r);
  PrintRect(r);
  return 0;
}

int CmdClient(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  RECT r;
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  PrintRect(r);
  return 0;
}

int CmdClick(const Args& a) {
  HWND w = Target(a);
  if (!w || !WaitUsable(w, a.back())) return 1;
  DWORD_PTR r = 0;
  SetLastError(ERROR_SUCCESS);
  if (SendMessageTimeoutA(w, BM_CLICK, 0, 0, SMTO_NORMAL, 3000, &r)) return 0;
  // A click that opens a modal window (a message box, a picker) is answered
  // only when that closes: taken, still being handled.
  DWORD error = GetLastError();
  if (error == ERROR_TIMEOUT) return 0;
  Fail("the click on \"" + a.back() + "\" could not be sent (error " + std::to_string(error) + ")");
  return 1;
}

int CmdPostClick(const Args& a) {
  HWND w = Target(a);
  if (!w || !WaitUsable(w, a.back())) return 1;
  if (PostMessageA(w, BM_CLICK, 0, 0)) return 0;
  Fail("the click on \"" + a.back() + "\" could not be posted");
  return 1;
}

// mouse WINDOW [CONTROL] [at=X,Y] [button=left|right|double]
int CmdMouse(const Args& a) {
  Args rest(a.begin(), a.end());
  POINT at{-1, -1};
  std::string button = "left";
  while (rest.size() > 1) {
    if (StartsWith(rest.back(), "at=")) {
      if (!ParsePoint(rest.back().substr(3), &at)) return Fail("bad point \"%s\"", rest.back()), 2;
    } else if (StartsWith(rest.back(), "button=")) {
      button = rest.back().substr(7);
    } else {
      break;
    }
    rest.pop_back();
  }
  if (button != "left" && button != "right" && button != "double")
    return Fail("bad button \"%s\" (left, right or double)", button), 2;
  HWND w = Target(rest);
  if (!w || !WaitUsable(w, rest.back())) return 1;
  RECT c;
  GetClientRect(w, &c);
  POINT p = at.x >= 0 ? at : POINT{c.right / 2, c.bottom / 2};
  ClientToScreen(w, &p);
  if (!Activate(w) || !WaitPointShows(w, p)) return 1;
  bool sent = MouseAt(p.x, p.y, 0);
  int clicks = button == "double" ? 2 : 1;
  DWORD down = button == "right" ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  DWORD up = button == "right" ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  for (int i = 0; i < clicks; ++i) {
    sent = MouseAt(p.x, p.y, down) && sent;
    sent = MouseAt(p.x, p.y, up) && sent;
  }
  if (!sent) Fail("the mouse input could not be sent%s", "");
  return sent ? 0 : 1;
}

// drag WINDOW FROM_X,FROM_Y TO_X,TO_Y: left button held, in window
// coordinates (0,0 = the window's top-left corner, frame included).
int CmdDrag(const Args& a) {
  HWND w = FindWindowArg(a[0]);
  POINT from, to;
  if (!ParsePoint(a[1], &from) || !ParsePoint(a[2], &to)) return Fail("bad points%s", ""), 2;
  if (!w || !WaitUsable(w, a[0])) return 1;
  RECT r;
  GetWindowRect(w, &r);
  if (!Activate(w) || !WaitPointShows(w, POINT{r.left + from.x, r.top + from.y})) return 1;
  const int steps = 10;
  bool sent = MouseAt(r.left + from.x, r.top + from.y, 0);
  sent = MouseAt(r.left + from.x, r.top + from.y, MOUSEEVENTF_LEFTDOWN) && sent;
  for (int i = 1; i <= steps; ++i)
    sent = MouseAt(r.left + from.x + (to.x - from.x) * i / steps,
                   r.top + from.y + (to.y - from.y) * i / steps, 0) && sent;
  sent = MouseAt(r.left + to.x, r.top + to.y, MOUSEEVENTF_LEFTUP) && sent;
  Sleep(200);
  if (!sent) Fail("the mouse input could not be sent%s", "");
  return sent ? 0 : 1;
}

int CmdKeys(const Args& a) {
  std::vector<std::vector<WORD>> all;
  for (size_t i = 1; i < a.size(); ++i) {
    std::vector<WORD> keys;
    if (!ParseKeys(a[i], &keys)) return Fail("bad key \"%s\"", a[i]), 2;
    all.push_back(keys);
  }
  HWND w = FindWindowArg(a[0]);
  if (!w || !WaitUsable(w, a[0]) || !Activate(w)) return 1;
  bool sent = true;
  for (const auto& keys : all) {
    for (WORD vk : keys) sent = SendKey(vk, false) && sent;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) sent = SendKey(*it, true) && sent;
  }
  if (!sent) Fail("the keys could not be sent%s", "");
  return sent ? 0 : 1;
}

int CmdChars(const Args& a) {
  HWND w = Target(Args(a.begin(), a.end() - 1));
  if (!w || !WaitUsable(w, a[a.size() - 2])) return 1;
  for (char c : a.back())
    if (!PostMessageA(w, WM_CHAR, static_cast<unsigned char>(c), 1)) return Fail("cannot post to \"%s\"", a[0]), 1;
  return 0;
}

int PostCommand(const Args& a, UINT msg) {
  long id = 0;
  if (!ParseInt(a[1], &id)) return Fail("bad command id \"%s\"", a[1]), 2;
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  return PostMessageA(w, msg, static_cast<WPARAM>(id), 0) ? 0 : 1;
}
int CmdCommand(const Args& a) { return PostCommand(a, WM_COMMAND); }
int CmdSysCommand(const Args& a) { return PostCommand(a, WM_SYSCOMMAND); }

// Files dropped as from Explorer: the DROPFILES block is written into the
// window's process (a fixed block is its own handle for DragQueryFile) and
// WM_DROPFILES posted, so the program's own handler reads and frees it.
int CmdDrop(const Args& a) {
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  std::wstring names;
  for (size_t i = 1; i < a.size(); ++i) {
    wchar_t full[MAX_PATH];
    std::wstring wide = wintest::Utf8ToWide(a[i]);
    if (!GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr)) return Fail("bad path \"%s\"", a[i]), 2;
    names += full;
    names += L'\0';
  }
  names += L'\0';
  std::vector<char> block(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  auto* head = reinterpret_cast<DROPFILES*>(block.data());
  head->pFiles = sizeof(DROPFILES);
  head->fWide = TRUE;
  std::memcpy(block.data() + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return Fail("cannot open the process of \"%s\"", a[0]), 1;
  void* there = VirtualAllocEx(p, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  bool ok = there && WriteProcessMemory(p, there, block.data(), block.size(), nullptr) &&
            PostMessageW(w, WM_DROPFILES, reinterpret_cast<WPARAM>(there), 0);
  CloseHandle(p);
  return ok ? 0 : 1;
}

int CmdClose(const Args& a) {
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  return PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
}

int CmdResize(const Args& a) {
  long width = 0, height = 0;
  if (!ParseInt(a[1], &width) || !ParseInt(a[2], &height)) return Fail("bad size%s", ""), 2;
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

int CmdShow(const Args& a) {
  static const struct {
    const char* name;
    int cmd;
  } kShows[] = {{"min", SW_MINIMIZE}, {"max", SW_MAXIMIZE}, {"restore", SW_RESTORE}};
  int cmd = -1;
  for (const auto& s : kShows)
    if (a[1] == s.name) cmd = s.cmd;
  if (cmd < 0) return Fail("bad show \"%s\" (min, max or restore)", a[1]), 2;
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  if (!ShowWindowAsync(w, cmd)) return Fail("cannot ask \"%s\" to change its state", a[0]), 1;
  auto reached = [&] {
    switch (cmd) {
      case SW_MINIMIZE: return IsIconic(w) != FALSE;
      case SW_MAXIMIZE: return IsZoomed(w) != FALSE;
      default: return !IsIconic(w) && !IsZoomed(w) && IsWindowVisible(w);
    }
  };
  if (wintest::WaitUntil(reached, g_timeout)) return 0;
  Fail("\"" + a[0] + "\" did not become " + a[1]);
  return 1;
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

int CmdStart(const Args& a) {
  std::string args;
  for (size_t i = 1; i < a.size(); ++i) args += (i > 1 ? " \"" : "\"") + a[i] + "\"";
  std::string cmd = "\"" + a[0] + "\"" + (args.empty() ? "" : " " + args);
  // The program's standard handles go nowhere, so that a script reading the
  // driver's output does not wait for the program to end.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(a[0].c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &si, &pi);
  CloseHandle(nul);
  if (!started) return Fail("cannot start \"%s\"", a[0]), 1;
  std::printf("%lu\n", pi.dwProcessId);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}

int CmdWaitExit(const Args& a) {
  long pid = 0;
  if (!ParseInt(a[0], &pid)) return Fail("bad process id \"%s\"", a[0]), 2;
  HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                         static_cast<DWORD>(pid));
  if (!p) {
    // Ended with nothing holding it, or never there: the two look the same.
    Fail("no process %s (ended and let go, or a wrong id): its exit code is unknown", a[0]);
    return 1;
  }
  DWORD code = 0;
  bool ended = WaitForSingleObject(p, g_timeout) == WAIT_OBJECT_0;
  if (ended) {
    GetExitCodeProcess(p, &code);
    std::printf("%lu\n", code);
  } else {
    Fail("process %s is still running", a[0]);
  }
  CloseHandle(p);
  return ended ? 0 : 1;
}

// --- list views and folder pickers (memory in the driven process) -----------

// A block of memory in the process that owns `wnd`, for messages that carry
// pointers (list-view items, the folder picker's path).
class RemoteMemory {
 public:
  RemoteMemory(HWND wnd, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (m_process)
      m_address = static_cast<char*>(
          VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~RemoteMemory() {
    if (m_address) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    if (m_process) CloseHandle(m_process);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  char* at(size_t offset = 0) const { return m_address + offset; }
  bool ok() const { return m_address != nullptr; }
  bool Write(const void* data, size_t n, size_t offset = 0) {
    return WriteProcessMemory(m_process, m_address + offset, data, n, nullptr) != FALSE;
  }
  bool Read(void* data, size_t n, size_t offset = 0) {
    return ReadProcessMemory(m_process, m_address + offset, data, n, nullptr) != FALSE;
  }

 private:
  HANDLE m_process = nullptr;
  char* m_address = nullptr;
};

LRESULT SendTimeout(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR r = 0;
  SendMessageTimeoutA(w, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r);
  return static_cast<LRESULT>(r);
}

// Sets a list-view row's state bits (LVM_SETITEMSTATE) through the driven process.
bool SetRowState(HWND list, long row, UINT state, UINT mask) {
  RemoteMemory mem(list, sizeof(LVITEMA));
  LVITEMA item{};
  item.state = state;
  item.stateMask = mask;
  return mem.ok() && mem.Write(&item, sizeof item) &&
         SendTimeout(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(mem.at()));
}

// WINDOW CONTROL: a list view's rows, one line each: the check state (0 or
// 1), then every column, separated by tabs.
int CmdRows(const Args& a) {
  HWND list = Target(a);
  if (!list) return 1;
  int rows = static_cast<int>(SendTimeout(list, LVM_GETITEMCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(SendTimeout(list, LVM_GETHEADER, 0, 0));
  int columns = header ? static_cast<int>(SendTimeout(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  if (columns < 1) columns = 1;
  const size_t kText = 1024;
  RemoteMemory mem(list, sizeof(LVITEMA) + kText);
  if (!mem.ok()) return 1;
  for (int row = 0; row < rows; ++row) {
    UINT state = static_cast<UINT>(SendTimeout(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    std::printf("%d", ((state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 0);
    for (int col = 0; col < columns; ++col) {
      LVITEMA item{};
      item.iSubItem = col;
      item.pszText = mem.at(sizeof(LVITEMA));
      item.cchTextMax = static_cast<int>(kText);
      char text[kText] = "";
      if (mem.Write(&item, sizeof item) &&
          SendTimeout(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(mem.at())) >= 0)
        mem.Read(text, kText - 1, sizeof(LVITEMA));
      std::printf("\t%s", text);
    }
    std::printf("\n");
  }
  return 0;
}

// WINDOW CONTROL ROW: selects (and focuses) a list-view row.
int CmdSelectRow(const Args& a) {
  HWND list = Target(a);
  long row = 0;
  if (!list || !ParseInt(a[2], &row)) return 1;
  UINT bits = LVIS_SELECTED | LVIS_FOCUSED;
  return SetRowState(list, row, bits, bits) ? 0 : 1;
}

// WINDOW CONTROL ROW 0|1: unchecks or checks a list-view row.
int CmdCheckRow(const Args& a) {
  HWND list = Target(a);
  long row = 0, on = 0;
  if (!list || !ParseInt(a[2], &row) || !ParseInt(a[3], &on)) return 1;
  return SetRowState(list, row, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK) ? 0 : 1;
}

// The text of a tree view's selected item ("" when none), read through
// memory `mem` of its process at `at`.
std::string TreeSelection(HWND tree, RemoteMemory& mem, size_t at = 0) {
  const size_t kText = MAX_PATH;
  TVITEMA item{};
  item.mask = TVIF_TEXT;
  item.hItem = reinterpret_cast<HTREEITEM>(SendTimeout(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  item.pszText = mem.at(at + sizeof(TVITEMA));
  item.cchTextMax = static_cast<int>(kText);
  char text[kText] = "";
  if (item.hItem && mem.Write(&item, sizeof item, at) &&
      SendTimeout(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(mem.at(at))))
    mem.Read(text, kText - 1, at + sizeof(TVITEMA));
  return text;
}
const size_t kTreeSelectionBytes = sizeof(TVITEMA) + MAX_PATH;

// WINDOW [CONTROL]: the text of a tree view's selected item.
int CmdTreeSelected(const Args& a) {
  HWND tree = Target(a);
  if (!tree) return 1;
  RemoteMemory mem(tree, kTreeSelectionBytes);
  if (!mem.ok()) return 1;
  std::printf("%s\n", TreeSelection(tree, mem).c_str());
  return 0;
}

// WINDOW PATH: makes PATH the selection of a shell folder picker. The dialog
// may still make its own first selection after it shows, so ask again until
// its tree shows the folder selected.
int CmdBrowseSelect(const Args& a) {
  HWND picker = FindWindowArg(a[0]);
  if (!picker) return 1;
  HWND tree = FindWindowExA(picker, nullptr, "SysTreeView32", nullptr);
  std::string name = a[1].substr(a[1].find_last_of('\\') + 1);
  RemoteMemory mem(picker, a[1].size() + 1 + kTreeSelectionBytes);
  size_t itemAt = a[1].size() + 1;
  if (!tree || !mem.ok() || !mem.Write(a[1].c_str(), a[1].size() + 1)) return 1;
  // In a new prefix, on a busy machine, the shell can take seconds to fill
  // the tree down to the folder: asked again until the driver's time limit.
  // A path whose ancestors changed since the tree listed them (a file made in
  // one) is never found: Wine's picker compares their modification times.
  DWORD start = GetTickCount();
  do {
    SendTimeout(picker, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(mem.at()));
    if (wintest::WaitUntil([&] { return TreeSelection(tree, mem, itemAt) == name; }, 1000)) return 0;
  } while (GetTickCount() - start < g_timeout);
  Fail("the picker did not select \"%s\" (did a folder above it change while the picker was open?)",
       a[1]);
  return 1;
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
    {"click", 2, 2, CmdClick, "WINDOW CONTROL         click a button (BM_CLICK) a user could click"},
    {"post-click", 2, 2, CmdPostClick, "WINDOW CONTROL         post BM_CLICK, do not wait for its handling"},
    {"mouse", 1, 4, CmdMouse,
     "WINDOW [CONTROL] [at=X,Y] [button=left|right|double]  real mouse click (client X,Y; "
     "default the centre)"},
    {"drag", 3, 3, CmdDrag, "WINDOW X,Y X2,Y2       drag with the left button (window coordinates)"},
    {"keys", 2, 32, CmdKeys, "WINDOW KEY...          activate and type keys: ESC, ENTER, A, F4, ALT+F4"},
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
    {"rows", 2, 2, CmdRows, "WINDOW CONTROL         list-view rows: check state, then the columns (tabs)"},
    {"select-row", 3, 3, CmdSelectRow, "WINDOW CONTROL ROW     select a list-view row"},
    {"check-row", 4, 4, CmdCheckRow, "WINDOW CONTROL ROW 0|1 uncheck or check a list-view row"},
    {"tree-selected", 1, 2, CmdTreeSelected, "WINDOW [CONTROL]       print a tree view's selected item"},
    {"browse-select", 2, 2, CmdBrowseSelect, "WINDOW PATH            select PATH in a shell folder picker"},
    {"help", 0, 0, CmdHelp, "                       this list"},
};

int CmdHelp(const Args&) {
  std::printf("usage: windriver [-t TIMEOUT_MS] COMMAND ARGS...\n");
  for (const Command& c : kCommands) std::printf("  %-17s %s\n", c.name, c.usage);
  std::printf("WINDOW: 0xHANDLE | TITLE | class=CLS,pid=N,visible=0,title=TEXT\n"
              "CONTROL: ID | text=LABEL | class=CLS | 0xHANDLE\n"
              "The input verbs wait until a user could act (shown, enabled, not covered)\n"
              "and fail when they cannot.\n");
  return 0;
}

}  // namespace

int main() {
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
  LocalFree(argv);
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
