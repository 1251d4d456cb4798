/*
 * Builds the list once per process and hands it out under one lock. Get either returns the
 * finished list or records whom to tell, and Publish stores the list and takes that record in the
 * same locked step, so no request falls between the two.
 */
#include "manager/background/systemimages.h"

#include <objbase.h>
#include <shellapi.h>

#include <mutex>

#include "fw/handles.h"

namespace systemimages {
namespace {

std::mutex g_lock;
bool g_started = false;
bool g_built = false;
HIMAGELIST g_images = nullptr;
HWND g_notify = nullptr;
UINT g_message = 0;

HIMAGELIST BuildList() {
  // The shell's folder objects behind the call want COM on the thread.
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SHFILEINFOA info{};
  auto images = reinterpret_cast<HIMAGELIST>(
      ::SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (SUCCEEDED(com)) ::CoUninitialize();
  return images;
}

void Publish(HIMAGELIST images) {
  HWND notify = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_images = images;
    g_built = true;
    notify = g_notify;
    message = g_message;
    g_notify = nullptr;
  }
  // Posted after the lock is released, from copies taken under it.
  if (notify) ::PostMessage(notify, message, 0, 0);
}

DWORD WINAPI BuildThread(void*) {
  Publish(BuildList());
  return 0;
}

}  // namespace

void Preload() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_started) return;
    g_started = true;
  }
  // The thread runs on by itself: its handle is let go at once.
  if (fw::UniqueHandle thread{::CreateThread(nullptr, 0, BuildThread, nullptr, 0, nullptr)}) return;
  Publish(BuildList());
}

HIMAGELIST Get(HWND notify, UINT msg) {
  // Comes before the lock: Preload locks the same non-recursive mutex, and may build and publish
  // on this very thread.
  Preload();
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_built) return g_images;
  g_notify = notify;
  g_message = msg;
  return nullptr;
}

}  // namespace systemimages
