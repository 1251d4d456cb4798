// Input as a user gives it: the real mouse and keyboard (SendInput) on a
// window brought to the foreground and not covered, clicks and characters
// posted, commands, closing, sizes and window states.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/windriver/driver.h"
#include "tests/support/wintest.h"

namespace windriver {
namespace {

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

// The pointer moved to the screen point (x, y), with the buttons of `flags`.
INPUT MouseInput(int x, int y, DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
  return in;
}

bool MouseAt(int x, int y, DWORD flags) {
  INPUT in = MouseInput(x, y, flags);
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
    {"ESC", VK_ESCAPE}, {"ENTER", VK_RETURN}, {"TAB", VK_TAB},     {"SPACE", VK_SPACE},
    {"BACK", VK_BACK},  {"DEL", VK_DELETE},   {"LEFT", VK_LEFT},   {"RIGHT", VK_RIGHT},
    {"UP", VK_UP},      {"DOWN", VK_DOWN},    {"HOME", VK_HOME},   {"END", VK_END},
    {"ALT", VK_MENU},   {"CTRL", VK_CONTROL}, {"SHIFT", VK_SHIFT}, {"APPS", VK_APPS},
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

INPUT KeyInput(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

}  // namespace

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
  if (!Activate(w)) return 1;
  // The pointer is there first, then the press and the release go as one
  // batch: a window of a test beside this one that comes up and takes the
  // foreground between a press and its release would take the button's
  // capture away, and the click would be lost.
  HWND top = GetAncestor(w, GA_ROOT);
  bool sent = MouseAt(p.x, p.y, 0);
  if (!WaitPointShows(w, p)) return 1;
  int clicks = button == "double" ? 2 : 1;
  DWORD down = button == "right" ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  DWORD up = button == "right" ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  std::vector<INPUT> batch;
  for (int i = 0; i < clicks; ++i) {
    for (DWORD flags : {down, up}) batch.push_back(MouseInput(p.x, p.y, flags));
  }
  sent = SendInput(UINT(batch.size()), batch.data(), sizeof(INPUT)) == batch.size() && sent;
  Sleep(30);
  if (!sent) Fail("the mouse input could not be sent%s", "");
  // Said, not failed: the click may well have been taken before.
  HWND now = GetForegroundWindow();
  if (sent && now != top && GetAncestor(now, GA_ROOT) != top && GetWindow(now, GW_OWNER) != top) {
    std::fprintf(stderr, "windriver: %s (\"%s\") came to the foreground around the click\n",
                 Hex(now).c_str(), wintest::ClassName(now).c_str());
  }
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
                   r.top + from.y + (to.y - from.y) * i / steps, 0) &&
           sent;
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
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  bool sent = true;
  for (const auto& keys : all) {
    // Keys go to the foreground. A window of a test beside this one may
    // have taken it since the last chord (a dialog of its own closing hands
    // the foreground back to its owner): the program's window is brought
    // back first. A window of the program itself (a box a key opened) keeps it.
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    if (owner != pid && (!IsWindow(w) || !Activate(w))) return 1;
    // Each chord as one batch: presses, then releases in reverse.
    std::vector<INPUT> batch;
    for (WORD vk : keys) batch.push_back(KeyInput(vk, false));
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) batch.push_back(KeyInput(*it, true));
    sent = SendInput(UINT(batch.size()), batch.data(), sizeof(INPUT)) == batch.size() && sent;
    Sleep(40);
  }
  if (!sent) Fail("the keys could not be sent%s", "");
  return sent ? 0 : 1;
}

int CmdChars(const Args& a) {
  HWND w = Target(Args(a.begin(), a.end() - 1));
  if (!w || !WaitUsable(w, a[a.size() - 2])) return 1;
  for (char c : a.back())
    if (!PostMessageA(w, WM_CHAR, static_cast<unsigned char>(c), 1))
      return Fail("cannot post to \"%s\"", a[0]), 1;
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
      case SW_MINIMIZE:
        return IsIconic(w) != FALSE;
      case SW_MAXIMIZE:
        return IsZoomed(w) != FALSE;
      default:
        return !IsIconic(w) && !IsZoomed(w) && IsWindowVisible(w);
    }
  };
  if (wintest::WaitUntil(reached, g_timeout)) return 0;
  Fail("\"" + a[0] + "\" did not become " + a[1]);
  return 1;
}

}  // namespace windriver
