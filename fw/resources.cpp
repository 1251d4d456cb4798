/*
 * Loads strings, icons, bitmaps and menus by number, each from the module that ResourceModule
 * returns. SetResourceModule changes the module for later loads.
 */
#include "fw/resources.h"

namespace fw {

namespace {
HINSTANCE g_resourceModule = nullptr;
}

HINSTANCE ResourceModule() {
  return g_resourceModule ? g_resourceModule : ::GetModuleHandle(nullptr);
}

void SetResourceModule(HINSTANCE module) { g_resourceModule = module; }

tstring LoadStr(UINT id) {
  const TCHAR* p = nullptr;
  // With a zero buffer size LoadString hands back a pointer into the resource.
  int n = ::LoadString(ResourceModule(), id, reinterpret_cast<TCHAR*>(&p), 0);
  // The text in the resource is counted, not null-terminated, so the copy depends on the length n.
  if (n > 0 && p) return tstring(p, static_cast<size_t>(n));
  TCHAR buf[1024];
  n = ::LoadString(ResourceModule(), id, buf, 1024);
  return n > 0 ? tstring(buf, static_cast<size_t>(n)) : tstring();
}

HICON LoadIconRes(UINT id) { return ::LoadIcon(ResourceModule(), MAKEINTRESOURCE(id)); }

HICON LoadIconRes(UINT id, int cx, int cy) {
  // LR_SHARED leaves the icon to the system, so the caller must not destroy it.
  return static_cast<HICON>(
      ::LoadImage(ResourceModule(), MAKEINTRESOURCE(id), IMAGE_ICON, cx, cy, LR_SHARED));
}

HBITMAP LoadBitmapRes(UINT id) {
  return static_cast<HBITMAP>(
      ::LoadImage(ResourceModule(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

HMENU LoadMenuRes(UINT id) { return ::LoadMenu(ResourceModule(), MAKEINTRESOURCE(id)); }

}  // namespace fw
