/*
 * Starts threads from function objects and waits for them while still answering messages sent from
 * other threads. A heap copy of the function passes from StartThread to ThreadMain.
 */
#include "fw/thread.h"

#include <memory>

namespace fw {

namespace {

DWORD WINAPI ThreadMain(void* param) {
  // The new thread owns the function and frees it when it has run.
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(param));
  (*fn)();
  return 0;
}

}  // namespace

UniqueHandle StartThread(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  HANDLE h = ::CreateThread(nullptr, 0, ThreadMain, heap, 0, nullptr);
  // No thread took the copy over, so it is freed here.
  if (!h) delete heap;
  return UniqueHandle(h);
}

bool WaitServingSentMessages(HANDLE thread, DWORD timeoutMs) {
  DWORD start = ::GetTickCount();
  for (;;) {
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
    DWORD waited = ::GetTickCount() - start;
    DWORD left = timeoutMs == INFINITE ? INFINITE : (waited >= timeoutMs ? 0 : timeoutMs - waited);
    DWORD r = ::MsgWaitForMultipleObjectsEx(1, &thread, left, QS_SENDMESSAGE, 0);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;  // timeout or failure
    // Delivers the sent messages waiting for this thread; removes nothing.
    MSG msg;
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace fw
