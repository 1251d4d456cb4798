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

}  // namespace

CRedirector::CRedirector() = default;

CRedirector::~CRedirector() { ReleaseChildBase(); }

void CRedirector::ReleaseChild() { ReleaseChildBase(); }

void CRedirector::ReleaseChildBase() {
  const bool onReader = ::GetCurrentThreadId() == m_dwThreadId.load();
  HANDLE waitFor = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_hThread && !onReader) {
      // A copy to wait on: the reader may close the original as it ends.
      ::DuplicateHandle(::GetCurrentProcess(), m_hThread, ::GetCurrentProcess(), &waitFor, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
      if (m_hStopEvent) ::SetEvent(m_hStopEvent);
    }
  }
  if (waitFor) {
    if (::WaitForSingleObject(waitFor, 5000) == WAIT_TIMEOUT) {
      OnRedirectError(kThreadDead);
      ::TerminateThread(waitFor, static_cast<DWORD>(-2));
      ::WaitForSingleObject(waitFor, 1000);
    }
    ::CloseHandle(waitFor);
  }
  // Everything is closed in one go, the thread handle last, so an owner that
  // starts the next run never meets a reader still closing the previous one.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  CloseIf(m_hStopEvent);
  HANDLE process = m_hChildProcess.exchange(nullptr);
  if (process) ::CloseHandle(process);
  CloseIf(m_hStdinWrite);
  CloseIf(m_hStdoutRead);
  CloseIf(m_hThread);
  m_dwThreadId = 0;
}

bool CRedirector::StartChild(const std::wstring& commandLine) {
  ReleaseChild();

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
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      m_hStdoutRead = readCopy;
      m_hStdinWrite = writeCopy;
    }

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

    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_hStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_hStopEvent) break;
    DWORD tid = 0;
    m_hThread = ::CreateThread(nullptr, 0, ReaderThread, this, 0, &tid);
    if (!m_hThread) break;
    m_dwThreadId = tid;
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

int CRedirector::DrainPipe() {
  HANDLE pipe;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    pipe = m_hStdoutRead;
  }
  for (;;) {
    DWORD waiting = 0;
    char bytes[256];
    DWORD got = 0;
    if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
      if (waiting == 0) return 1;
      if (::ReadFile(pipe, bytes, waiting < 255 ? waiting : 255, &got, nullptr) && got > 0) {
        bytes[got] = '\0';
        wchar_t text[256];
        int n = ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(got) + 1, text, 256);
        if (n <= 0) text[0] = L'\0';
        OnChildOutput(text);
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
  HANDLE waits[2];
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    waits[0] = m_hChildProcess.load();
    waits[1] = m_hStopEvent;
  }
  int r = DrainPipe();
  while (r > 0) {
    DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, m_dwWaitTime);
    if (w == WAIT_OBJECT_0) {  // the child ended: take what is left
      r = DrainPipe();
      // The pipe's end can lag the child's by a moment while another holder
      // of its write end (a console host) goes too; wait for it a little,
      // still answering the stop event.
      for (int i = 0; r > 0 && i < kEndGracePolls; ++i) {
        if (::WaitForSingleObject(waits[1], m_dwWaitTime) == WAIT_OBJECT_0) break;
        r = DrainPipe();
      }
      if (r > 0) r = 0;
      break;
    }
    if (w == WAIT_OBJECT_0 + 1) {  // asked to stop
      r = 1;
      break;
    }
    r = DrainPipe();
  }
  ReleaseChild();
  return static_cast<DWORD>(r);
}
