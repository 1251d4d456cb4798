#include "encoder/app/shutdown.h"

#include <windows.h>

#include "fw/handles.h"

namespace {

zephra::SystemShutdownCalls g_calls = {::InitiateSystemShutdownExW, ::AbortSystemShutdownW};

// Turns the shutdown privilege of this process on or off. Fails also when the
// system reports that the privilege was not assigned to the token.
bool SetShutdownPrivilege(HANDLE token, bool on) {
  TOKEN_PRIVILEGES tp = {};
  if (!::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid)) return false;
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
  ::SetLastError(ERROR_SUCCESS);
  ::AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
  return ::GetLastError() == ERROR_SUCCESS;
}

fw::UniqueHandle OpenOwnToken() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return fw::UniqueHandle();
  return fw::UniqueHandle(token);
}

}  // namespace

namespace zephra {

bool ShutdownSystem(const std::wstring& message) {
  fw::UniqueHandle token = OpenOwnToken();
  if (!token || !SetShutdownPrivilege(token.get(), true)) return false;
  std::wstring text = message;  // the call takes a writable text
  if (!g_calls.initiate(nullptr, &text[0], 30, FALSE, FALSE,
                        SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED))
    return false;
  SetShutdownPrivilege(token.get(), false);
  return true;
}

bool CancelShutdown() {
  fw::UniqueHandle token = OpenOwnToken();
  if (!token || !SetShutdownPrivilege(token.get(), true)) return false;
  if (!g_calls.abort(nullptr)) return false;
  SetShutdownPrivilege(token.get(), false);
  return true;
}

SystemShutdownCalls SetSystemShutdownCalls(const SystemShutdownCalls& calls) {
  SystemShutdownCalls old = g_calls;
  g_calls = calls;
  return old;
}

}  // namespace zephra
