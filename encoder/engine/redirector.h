// CRedirector runs one console program hidden, with its standard output and
// standard error on one anonymous pipe, and hands what it writes, piece by
// piece and converted to UTF-16, to OnChildOutput on a reader thread of its
// own. The three subclasses feed the parsers of parsers.h.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "encoder/engine/parsers.h"

class CRedirector {
 public:
  CRedirector();
  virtual ~CRedirector();
  CRedirector(const CRedirector&) = delete;
  CRedirector& operator=(const CRedirector&) = delete;

  // Starts the child (the command line is quoted by the caller). False when
  // it could not be started: the failure text has been delivered, every
  // handle is closed and the system's last-error code is preserved.
  bool StartChild(const std::wstring& commandLine);
  // Stops the reader thread and closes every handle; safe from the owner's
  // thread and the reader thread, also at the same moment, and when nothing
  // runs. The child process itself is not ended.
  virtual void ReleaseChild();

  // Reader thread: one piece of the child's output / a failure of the
  // redirector itself.
  virtual void OnChildOutput(const wchar_t* text) { (void)text; }
  virtual void OnRedirectError(const wchar_t* text) { (void)text; }

  PROCESS_INFORMATION m_pi{};                    // of the last child started
  std::atomic<HANDLE> m_hChildProcess{nullptr};  // owned; owners terminate through it
  std::atomic<DWORD> m_dwThreadId{0};            // reader thread; 0 when none runs
  DWORD m_dwWaitTime = 100;                      // the reader's poll interval, ms

 protected:
  // The base's own release, for the destructor (no virtual call from there).
  void ReleaseChildBase();

 private:
  static DWORD WINAPI ReaderThread(LPVOID self);
  int DrainPipe(HANDLE pipe);  // 1 empty but open, 0 ended, -1 read error
  DWORD RunReader();
  void CloseRun();

  // Who tears the current run down. No lock: the reader thread can be killed
  // anywhere, so a run is handed over by one exchange of this state; the
  // winner closes the handles, the loser touches none of them.
  enum RunState { kIdle, kRunning, kStopping, kReleasing };
  std::atomic<int> m_state{kIdle};
  std::atomic<HANDLE> m_hStdinWrite{nullptr};
  std::atomic<HANDLE> m_hStdoutRead{nullptr};
  std::atomic<HANDLE> m_hThread{nullptr};
  std::atomic<HANDLE> m_hStopEvent{nullptr};
};

// Posts to a window: the owner window of the parsers.
class WindowPoster : public MessagePoster {
 public:
  explicit WindowPoster(HWND wnd = nullptr) : m_hWnd(wnd) {}
  void SetWindow(HWND wnd) { m_hWnd = wnd; }
  HWND Window() const { return m_hWnd; }
  void Post(unsigned message) override { ::PostMessageW(m_hWnd, message, 0, 0); }

 private:
  HWND m_hWnd;
};

// A redirector whose output goes to a parser of parsers.h. A redirector
// failure reaches the parser as text too: "\r\nError message: ", then the
// message.
template <typename Parser>
class ParsingRedirector : public CRedirector, public Parser {
 public:
  // Stops the reader thread while the parser still exists.
  ~ParsingRedirector() override { ReleaseChildBase(); }
  void OnChildOutput(const wchar_t* text) override { Parser::OnPiece(text); }
  void OnRedirectError(const wchar_t* text) override {
    OnChildOutput(kErrorMessagePrefix);
    OnChildOutput(text);
  }
};

class CRedirMediaInfo : public ParsingRedirector<MediaInfoParser> {};
class CRedirMPlayer : public ParsingRedirector<PreviewParser> {};
class CDemoRedirector : public ParsingRedirector<EncodeProgressParser> {};
