// Turning the computer off after a conversion run, and taking that back.
#pragma once

#include <windows.h>

#include <string>

// In a namespace of their own: the system's user32 has a CancelShutdown too.
namespace zephra {

// Asks the system to shut the local computer down in 30 seconds, showing
// `message` in its notice; applications are not forced to close and the
// computer does not restart. True when the shutdown has been requested.
bool ShutdownSystem(const std::wstring& message);
// Aborts a pending shutdown; true when it was aborted.
bool CancelShutdown();

// The two system calls behind them, the only way the program reaches the
// system's shutdown. A test puts its own in their place to see what is asked
// (on Wine both calls only report success); the program never changes them.
struct SystemShutdownCalls {
  BOOL(WINAPI* initiate)
  (LPWSTR machine, LPWSTR message, DWORD seconds, BOOL forceAppsClosed, BOOL restart, DWORD reason);
  BOOL(WINAPI* abort)(LPWSTR machine);
};
// Puts `calls` in place; returns the ones that were.
SystemShutdownCalls SetSystemShutdownCalls(const SystemShutdownCalls& calls);

}  // namespace zephra
