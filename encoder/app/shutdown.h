// Turning the computer off after a conversion run, and taking that back.
#pragma once

#include <string>

// In a namespace of their own: the system's user32 has a CancelShutdown too.
namespace zephra {

// Asks the system to shut the local computer down in 30 seconds, showing
// `message` in its notice; applications are not forced to close and the
// computer does not restart. True when the shutdown has been requested.
bool ShutdownSystem(const std::wstring& message);
// Aborts a pending shutdown; true when it was aborted.
bool CancelShutdown();

}  // namespace zephra
