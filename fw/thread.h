// Worker threads whose owner waits for them before the objects they use go
// away. The owner is usually a window thread; while it waits it still serves
// the messages that workers send to its windows (SendMessage from another
// thread), so a worker that updates a control can always finish.
#pragma once

#include <windows.h>

#include <functional>

#include "fw/handles.h"

namespace fw {

// Runs `fn` on a new thread (normal priority, default stack). The handle
// owns the thread; an invalid handle when it could not be started.
UniqueHandle StartThread(std::function<void()> fn);

// Waits until `thread` (any waitable handle) is signalled or `timeoutMs`
// has passed, serving the messages other threads send to this thread's
// windows meanwhile. Posted messages (input, timers, paint) stay queued.
// True when the handle was signalled.
bool WaitServingSentMessages(HANDLE thread, DWORD timeoutMs = INFINITE);

}  // namespace fw
