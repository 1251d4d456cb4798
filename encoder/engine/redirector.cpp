#include "encoder/engine/redirector.h"

#include <cstdio>
#include <vector>

namespace {

const wchar_t kReadError[] = L"Read stdout pipe error\r\n";
const wchar_t kThreadDead[] = L"The redir thread is dead\r\n";
const int kEndGracePolls = 50;  // 5 s at the 100 ms poll interval

void CloseIf(HANDLE& h) {
  if (h) ::CloseHandle(h);
  h = nullptr;
}

void CloseIf(std::atomic<HANDLE>& h) {
  HANDLE old = h.exchange(nullptr);
  if (old) ::CloseHandle(old);
}

// The redirector whose reader runs on this thread, and whether that reader
// has released its run: from then on it touches the object no more, since
// the owner may already be starting the next run in it.
thread_local const CRedirector* t_reader = nullptr;
thread_local bool t_released = false;

}  // namespace

CRedirector::CRedirector() = default;

CRedirector::~CRedirector() { ReleaseChildBase(); }

void CRedirector::ReleaseChild() { ReleaseChildBase(); }

void CRedirector::CloseRun() {
  CloseIf(m_hStopEvent);
  CloseIf(m_hChildProcess);
  CloseIf(m_hStdinWrite);
  CloseIf(m_hStdoutRead);
  CloseIf(m_hThread);
  m_dwThreadId = 0;
}

void CRedirector::ReleaseChildBase() {
  if (t_reader == this) {
    // The reader's own release, at its end or from a hook. When the owner is
    // stopping the run, the owner closes it once this thread has ended.
    if (t_released) return;
    t_released = true;
    int running = kRunning;
    if (m_state.compare_exchange_strong(running, kReleasing)) {
      CloseRun();
      m_state = kIdle;  // the reader's last touch of this object
    }
    return;
  }
  int running = kRunning;
  if (!m_state.compare_exchange_strong(running, kStopping)) {
    // Nothing runs, or the run is being closed already (by its reader, which
    // only closes handles, or by another caller): wait until it is.
    while (m_state.load() != kIdle) ::Sleep(1);
    return;
  }
  // The run is this caller's: the reader, when it ends, touches none of it.
  HANDLE thread = m_hThread.load();
  if (thread) {
    ::SetEvent(m_hStopEvent.load());
    if (::WaitForSingleObject(thread, 5000) == WAIT_TIMEOUT) {
      // Killing it is safe for the object: the reader holds no lock.
      OnRedirectError(kThreadDead);
      ::TerminateThread(thread, static_cast<DWORD>(-2));
      ::WaitForSingleObject(thread, 1000);
    }
  }
  CloseRun();
  m_state = kIdle;
}

bool CRedirector::StartChild(const std::wstring& commandLine) {
  ReleaseChild();
  // No reader runs now; from here on a failure is closed by ReleaseChild.
  m_state = kRunning;

  HANDLE outRead = nullptr, outWrite = nullptr, errWrite = nullptr;
  HANDLE inRead = nullptr, inWrite = nullptr;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE self = ::GetCurrentProcess();
  bool ok = false;
  do {
    if (!::CreatePipe(&outRead, &outWrite, &sa, 0)) break;
    // Standard error: an inheritable copy of the output pipe's write end.
    if (!::DuplicateHandle(self, outWrite, self, &errWrite, 0, TRUE, DUPLICATE_SAME_ACCESS)) break;
    if (!::CreatePipe(&inRead, &inWrite, &sa, 0)) break;
    // The parent's ends, not inheritable; the inheritable originals go at once.
    HANDLE readCopy = nullptr, writeCopy = nullptr;
    if (!::DuplicateHandle(self, outRead, self, &readCopy, 0, FALSE, DUPLICATE_SAME_ACCESS)) break;
    CloseIf(outRead);
    if (!::DuplicateHandle(self, inWrite, self, &writeCopy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      ::CloseHandle(readCopy);
      break;
    }
    CloseIf(inWrite);
    m_hStdoutRead = readCopy;
    m_hStdinWrite = writeCopy;

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back(L'\0');
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                          nullptr, &si, &pi))
      break;
    m_pi = pi;
    m_hChildProcess = pi.hProcess;
    ::CloseHandle(pi.hThread);
    // The child owns these now; with the parent's copies gone the output
    // pipe ends when the child ends.
    CloseIf(outWrite);
    CloseIf(errWrite);
    CloseIf(inRead);

    m_hStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_hStopEvent.load()) break;
    // Suspended until its handle and id are stored: a reader that ends at
    // once would otherwise close them before they are.
    DWORD tid = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, ReaderThread, this, CREATE_SUSPENDED, &tid);
    if (!thread) break;
    m_hThread = thread;
    m_dwThreadId = tid;
    ::ResumeThread(thread);
    ok = true;
  } while (false);

  if (ok) return true;
  DWORD error = ::GetLastError();
  wchar_t text[64];
  std::swprintf(text, 64, L"Redirect console error: %x\r\n", static_cast<unsigned>(error));
  OnRedirectError(text);
  CloseIf(outRead);
  CloseIf(outWrite);
  CloseIf(errWrite);
  CloseIf(inRead);
  CloseIf(inWrite);
  ReleaseChild();
  ::SetLastError(error);
  return false;
}

int CRedirector::DrainPipe(HANDLE pipe) {
  // Bytes the pipe reported waiting and not read yet: no need to ask again
  // before they are taken (each query is a round trip through the system).
  DWORD known = 0;
  for (;;) {
    DWORD waiting = known;
    char bytes[256];
    DWORD got = 0;
    if (waiting > 0 || ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
      if (waiting == 0) return 1;
      if (::ReadFile(pipe, bytes, waiting < 255 ? waiting : 255, &got, nullptr) && got > 0) {
        known = got < waiting ? waiting - got : 0;
        bytes[got] = '\0';
        wchar_t text[256];
        int n = ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(got) + 1, text, 256);
        if (n <= 0) text[0] = L'\0';
        OnChildOutput(text);
        if (t_released) return 0;  // the hook released the run
        continue;
      }
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
      OnChildOutput(kChildEndedText);
      return 0;
    }
    OnRedirectError(kReadError);
    return -1;
  }
}

DWORD WINAPI CRedirector::ReaderThread(LPVOID self) {
  return static_cast<CRedirector*>(self)->RunReader();
}

DWORD CRedirector::RunReader() {
  t_reader = this;
  t_released = false;
  // Valid until this thread releases the run: the owner closes them only
  // after this thread has ended.
  HANDLE waits[2] = {m_hChildProcess.load(), m_hStopEvent.load()};
  HANDLE pipe = m_hStdoutRead.load();
  const DWORD poll = m_dwWaitTime;
  int r = DrainPipe(pipe);
  while (r > 0 && !t_released) {
    DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, poll);
    if (w == WAIT_OBJECT_0) {  // the child ended: take what is left
      r = DrainPipe(pipe);
      // The pipe's end can lag the child's by a moment while another holder
      // of its write end (a console host) goes too; wait for it a little,
      // still answering the stop event.
      for (int i = 0; r > 0 && !t_released && i < kEndGracePolls; ++i) {
        if (::WaitForSingleObject(waits[1], poll) == WAIT_OBJECT_0) break;
        r = DrainPipe(pipe);
      }
      if (r > 0) r = 0;
      break;
    }
    if (w == WAIT_OBJECT_0 + 1) {  // asked to stop
      r = 1;
      break;
    }
    r = DrainPipe(pipe);
  }
  if (!t_released) ReleaseChild();
  t_reader = nullptr;
  return static_cast<DWORD>(r);
}
