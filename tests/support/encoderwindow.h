// The harness of the Encoder's main window hosted in a test program: the
// program folder its children come from, the message boxes it shows answered
// from another thread, a marker that tells when the window's thread has
// handled what was posted to it, and the children its redirectors run.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encoder/app/appfolder.h"
#include "encoder/engine/redirector.h"
#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace encoderwindow {

inline std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The icon a message box shows (none: nullptr).
inline HICON BoxIcon(HWND box) {
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(c))
      return reinterpret_cast<HICON>(SendMessageW(c, STM_GETICON, 0, 0));
  return nullptr;
}

// Answers the message boxes this thread shows: the first rule whose text
// occurs in the box's text gives the button, after its action (run on the
// answerer's thread while the box stays open); every text is recorded.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(DWORD thread) : m_thread(thread), m_worker([this] { Run(); }) {}
  ~BoxAnswerer() {
    m_stop = true;
    m_worker.join();
  }
  void Answer(const std::wstring& part, int button, std::function<void()> whileOpen = nullptr) {
    std::lock_guard<std::mutex> g(m_lock);
    m_rules.insert(m_rules.begin(), {part, button, std::move(whileOpen)});
  }
  std::vector<std::wstring> Seen() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_seen;
  }
  // Whether each box seen showed the question icon.
  std::vector<bool> QuestionIcons() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_questionIcons;
  }

 private:
  struct Rule {
    std::wstring part;
    int button;
    std::function<void()> whileOpen;
  };
  void Run() {
    while (!m_stop) {
      m_found.clear();
      EnumThreadWindows(m_thread, Visit, reinterpret_cast<LPARAM>(this));
      for (HWND box : m_found) Handle(box);
      Sleep(50);
    }
  }
  static BOOL CALLBACK Visit(HWND wnd, LPARAM self) {
    auto* me = reinterpret_cast<BoxAnswerer*>(self);
    wchar_t cls[32] = {};
    GetClassNameW(wnd, cls, 32);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(wnd) || !GetDlgItem(wnd, 0xFFFF))
      return TRUE;
    if (std::find(me->m_done.begin(), me->m_done.end(), wnd) == me->m_done.end())
      me->m_found.push_back(wnd);
    return TRUE;
  }
  void Handle(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    Rule rule{L"", IDOK, nullptr};
    {
      std::lock_guard<std::mutex> g(m_lock);
      for (const Rule& r : m_rules)
        if (std::wstring(text).find(r.part) != std::wstring::npos) {
          rule = r;
          break;
        }
      m_seen.push_back(text);
      m_questionIcons.push_back(BoxIcon(box) == LoadIconW(nullptr, IDI_QUESTION));
    }
    m_done.push_back(box);
    if (rule.whileOpen) rule.whileOpen();
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(rule.button, BN_CLICKED), 0);
  }

  DWORD m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<Rule> m_rules;
  std::vector<std::wstring> m_seen;
  std::vector<bool> m_questionIcons;
  std::vector<HWND> m_done, m_found;
  std::thread m_worker;
};

// A window of the test's thread that counts the messages posted to it: once
// one posted after a message of the window under test has arrived, that one
// has been handled (one thread, one queue, in order).
class QueueMarker {
 public:
  QueueMarker() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"vt-queue-marker";
    RegisterClassW(&wc);
    m_wnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            wc.hInstance, nullptr);
  }
  ~QueueMarker() { DestroyWindow(m_wnd); }
  // Posts a mark; Passed(mark) once the test's thread has taken it, and so
  // every message posted to that thread before it.
  int Post() {
    int mark = ++s_posted;
    PostMessageW(m_wnd, WM_APP + 77, static_cast<WPARAM>(mark), 0);
    return mark;
  }
  bool Passed(int mark) const { return s_arrived >= mark; }
  // From another thread, while the test's thread runs a message loop.
  bool Drain() {
    int mark = Post();
    return wintest::WaitUntil([&] { return Passed(mark); }, 60000);
  }

 private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 77) {
      s_arrived = std::max(s_arrived.load(), static_cast<int>(wp));
      return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
  }
  static inline std::atomic<int> s_posted{0}, s_arrived{0};
  HWND m_wnd;
};

// A handle of the process that `redirector` runs now (none: nullptr).
inline HANDLE ChildOf(const CRedirector& redirector) {
  HANDLE child = nullptr;
  DuplicateHandle(GetCurrentProcess(), redirector.m_hChildProcess.load(), GetCurrentProcess(),
                  &child, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return child;
}

// A program folder of the window: bin\mplayer.exe and bin\mencoder.exe
// copied from the given programs beside the test, the bridge to Debian's
// MPlayer as bin\identify\mplayer.exe (the stand-ins identify through it).
class ProgramFolder {
 public:
  ProgramFolder(const wchar_t* mplayer, const wchar_t* mencoder) : dir("prog") {
    std::filesystem::create_directories(dir / "bin\\identify");
    std::wstring self = GetAppFolder(), bin = W(dir / "bin");
    std::filesystem::copy_file(self + mplayer, bin + L"\\mplayer.exe");
    std::filesystem::copy_file(self + mencoder, bin + L"\\mencoder.exe");
    std::filesystem::copy_file(self + L"bridge.exe", bin + L"\\identify\\mplayer.exe");
  }
  // bin\mencoder.exe becomes the stand-in's slowed relay to the bridge.
  void RelayEncoderToBridge() {
    std::filesystem::create_directories(dir / "bin\\relay");
    std::filesystem::copy_file(GetAppFolder() + L"bridge.exe", W(dir / "bin\\relay\\mencoder.exe"));
  }
  std::wstring Path() const { return W(dir.path()) + L"\\"; }
  testpaths::TempFolder dir;
};

}  // namespace encoderwindow
