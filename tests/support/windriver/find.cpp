// Finding windows: by handle, title, class, process and visibility, and
// controls inside them; whether a user could act on one now. The commands
// that read what a window shows.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/windriver/driver.h"
#include "tests/support/wintest.h"

namespace windriver {
namespace {

// What a window must satisfy. A set hwnd overrides the other fields; an empty cls or a pid of 0
// puts no condition on the window. hasTitle is kept apart from title so that "title=" can ask for
// windows with an empty title.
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
  // Without any '=' the whole argument is the title, so a title that itself contains '=' has to be
  // written with "title=" in front.
  if (s.find('=') == std::string::npos) {
    query->hasTitle = true;
    query->title = s;
    return true;
  }
  size_t pos = 0;
  // The <= lets an empty last part be seen: "pid=12," leaves pos at 7, the string's size, and the
  // empty part is refused below.
  while (pos <= s.size()) {
    std::string rest = s.substr(pos);
    // The title takes everything left, commas included, so it must come last:
    // "class=Foo,title=Save, then quit" gives the class Foo and the title "Save, then quit".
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

// The title is compared last because Text sends a message and may wait up to two seconds on a busy
// window; the earlier tests drop most candidates without that cost when class or pid is given.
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
    // A handle is only checked for existence, so a hidden window or a child control passes here
    // too.
    if (IsWindow(query.hwnd)) found.push_back(query.hwnd);
    return found;
  }
  struct State {
    const WindowQuery* query;
    std::vector<HWND>* found;
  } state{&query, &found};
  // The callback is a plain function pointer and cannot capture, so the query and the result list
  // travel through the LPARAM. Returning TRUE keeps the enumeration going past a match.
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* st = reinterpret_cast<State*>(lp);
        if (Matches(*st->query, w)) st->found->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&state));
  return found;
}

// Why a user could not act on `w` now; empty when they could.
std::string Unusable(HWND w) {
  if (!IsWindow(w)) return "is gone";
  if (!IsWindowVisible(w)) return "is not shown";
  HWND root = GetAncestor(w, GA_ROOT);
  // Climbs from w to its top-level window, because IsWindowEnabled looks at one window's own
  // state: a button in a window disabled by a modal dialog still reports itself enabled. The walk
  // stops at root, before GA_PARENT would lead on to the desktop.
  for (HWND h = w; h; h = h == root ? nullptr : GetAncestor(h, GA_PARENT))
    if (!IsWindowEnabled(h)) return h == w ? "is disabled" : "lies in a disabled window " + Hex(h);
  return "";
}

}  // namespace

// The first window matching `arg`, waiting up to the timeout.
HWND FindWindowArg(const std::string& arg) {
  WindowQuery query;
  // Bad syntax fails at once, since waiting could not mend it; a window that is merely absent is
  // polled for.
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
  // A handle is neither waited for nor searched for under parent.
  if (HWND h = ParseHandle(arg)) return IsWindow(h) ? h : nullptr;
  // Holds both the criterion and the result for the callback. An id of -1 means that the search
  // goes by class or text instead.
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
              // The id decides when there is one, then the class, and otherwise the text, which
              // must match in full.
              bool hit = s->id >= 0        ? GetDlgCtrlID(w) == s->id
                         : !s->cls.empty() ? wintest::ClassName(w) == s->cls
                                           : Text(w) == s->text;
              if (hit) s->found = w;
              // FALSE ends the enumeration, so the first hit is kept and not overwritten by a
              // later one.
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
HWND Target(const Args& a, size_t i) {
  HWND w = FindWindowArg(a[i]);
  // Without an argument after the window, the window itself is the target. Commands with further
  // arguments must strip them first, or they would be taken for a control.
  if (!w || a.size() <= i + 1) return w;
  return FindControl(w, a[i + 1]);
}

// Waits up to the timeout until a user could act on `w` (named `name` in
// the message when they cannot).
bool WaitUsable(HWND w, const std::string& name) {
  std::string why;
  // Each poll overwrites why, so after a timeout the message gives the reason that held last.
  if (wintest::WaitUntil([&] { return (why = Unusable(w)).empty(); }, g_timeout)) return true;
  Fail("\"" + name + "\" (" + Hex(w) + ") " + why);
  return false;
}

int CmdFind(const Args& a) {
  WindowQuery query;
  // Fail returns nothing, so the comma operator supplies the exit code: 2 for a malformed
  // argument, against 1 for a window not found.
  if (!ParseWindowQuery(a[0], &query)) return Fail("bad window \"%s\"", a[0]), 2;
  std::vector<HWND> all;
  // Polling ends with the first pass that finds anything, and all matches of that pass are
  // printed.
  wintest::WaitUntil([&] { return !(all = MatchingWindows(query)).empty(); }, g_timeout);
  for (HWND w : all) std::printf("%s\n", Hex(w).c_str());
  if (all.empty()) Fail("no window \"%s\"", a[0]);
  return all.empty() ? 1 : 0;
}

int CmdGone(const Args& a) {
  WindowQuery query;
  if (!ParseWindowQuery(a[0], &query)) return Fail("bad window \"%s\"", a[0]), 2;
  // Visible windows alone count by default, so hiding one is enough to be gone; with "visible=0"
  // or a handle it must be destroyed.
  if (wintest::WaitUntil([&] { return MatchingWindows(query).empty(); }, g_timeout)) return 0;
  Fail("window \"%s\" is still there", a[0]);
  return 1;
}

int CmdWindows(const Args& a) {
  long pid = 0;
  // "all" leaves pid at 0, which Matches takes as no condition on the process.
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
                Hex(w).c_str(), owner, IsWindowVisible(w) ? 1 : 0, r.left, r.top, r.right - r.left,
                r.bottom - r.top, wintest::ClassName(w).c_str(), Text(w).c_str());
  }
  return 0;
}

int CmdChildren(const Args& a) {
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  // Lists nested descendants as well as direct children, hidden ones included.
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
  // The result is not tested, so a window that does not answer still gets its other properties
  // printed.
  SendMessageTimeoutA(w, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  std::printf(
      "hwnd=%s\npid=%lu\nclass=%s\nid=%d\ntext=%s\nvisible=%d\nenabled=%d\ntopmost=%d\n"
      "iconic=%d\nzoomed=%d\ncheck=%d\nrect=%ld %ld %ld %ld\nclient=%ld %ld\n"
      "style=0x%08lx\nexstyle=0x%08lx\n",
      Hex(w).c_str(), pid, wintest::ClassName(w).c_str(), GetDlgCtrlID(w), Text(w).c_str(),
      IsWindowVisible(w) ? 1 : 0, IsWindowEnabled(w) ? 1 : 0, (ex & WS_EX_TOPMOST) ? 1 : 0,
      IsIconic(w) ? 1 : 0, IsZoomed(w) ? 1 : 0, static_cast<int>(check), r.left, r.top,
      r.right - r.left, r.bottom - r.top, c.right, c.bottom, static_cast<unsigned long>(style),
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
  // The last argument is the expected text, so it is cut off before Target can read it as a
  // control.
  HWND w = Target(Args(a.begin(), a.end() - 1));
  if (!w) return 1;
  const std::string& want = a.back();
  // The target is looked up once and its text polled, so a window that replaces it during the wait
  // is not followed.
  if (wintest::WaitUntil([&] { return Text(w) == want; }, g_timeout)) return 0;
  std::fprintf(stderr, "windriver: text is \"%s\", not \"%s\"\n", Text(w).c_str(), want.c_str());
  return 1;
}

int CmdCheck(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  DWORD_PTR check = 0;
  // Prints the button's state as it answers: 0 unchecked, 1 checked, 2 indeterminate. No answer
  // means exit code 1 and no output.
  if (!SendMessageTimeoutA(w, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check)) return 1;
  std::printf("%d\n", static_cast<int>(check));
  return 0;
}

int CmdRect(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  RECT r;
  // Screen coordinates, frame included, even when the target is a control.
  GetWindowRect(w, &r);
  PrintRect(r);
  return 0;
}

int CmdClient(const Args& a) {
  HWND w = Target(a);
  if (!w) return 1;
  RECT r;
  GetClientRect(w, &r);
  // A client rectangle starts at 0,0, so its corners are mapped to the screen as two points. With
  // a client area of 300 by 200 whose corner lies at 108,131, the rectangle becomes
  // 108,131,408,331 and prints as "108 131 300 200".
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  PrintRect(r);
  return 0;
}

}  // namespace windriver
