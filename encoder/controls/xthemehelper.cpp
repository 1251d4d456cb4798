/*
 * Forwards theme drawing calls to functions looked up by name at run time, or answers with a fixed
 * failure value when they could not all be found. The constructor fills one shared table, g_lib,
 * and sets its `available` flag only after the whole lookup succeeds; the forwarding methods test
 * just that flag before they call through a pointer. The table stays filled while at least one
 * helper lives. Nothing here locks, so a helper must not be created or destroyed while another
 * thread draws.
 */
#include "encoder/controls/xthemehelper.h"

namespace {

using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
using DrawThemeParentBackgroundFn = HRESULT(WINAPI*)(HWND, HDC, const RECT*);
using DrawThemeTextFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD,
                                         const RECT*);
using GetThemeBackgroundContentRectFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, RECT*);
using IsAppThemedFn = BOOL(WINAPI*)();
using IsThemeActiveFn = BOOL(WINAPI*)();

// Process-wide: written only by the constructor and destructor of the
// helper, at program start and end.
struct Library {
  HMODULE module = nullptr;
  // Counts living helpers, including those whose load failed, so that each destructor has a
  // matching increment.
  int users = 0;
  // True only when every pointer below is set, which is why the methods need no null test of their
  // own.
  bool available = false;
  CloseThemeDataFn closeThemeData = nullptr;
  DrawThemeBackgroundFn drawThemeBackground = nullptr;
  DrawThemeParentBackgroundFn drawThemeParentBackground = nullptr;
  DrawThemeTextFn drawThemeText = nullptr;
  GetThemeBackgroundContentRectFn getThemeBackgroundContentRect = nullptr;
  IsAppThemedFn isAppThemed = nullptr;
  IsThemeActiveFn isThemeActive = nullptr;
  OpenThemeDataFn openThemeData = nullptr;
};
// Its initial values are constants, so it is ready before the constructor of g_xpStyle runs.
Library g_lib;

// Fn is deduced from the field passed in, so the field's declared type must match the exported
// function exactly; the cast hides a mismatch from the compiler.
template <typename Fn>
bool Find(Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(g_lib.module, name)));
  return fn != nullptr;
}

void Unload() {
  if (g_lib.module) ::FreeLibrary(g_lib.module);
  // Drops the pointers into the freed module and zeroes `users` as well.
  g_lib = Library{};
}

const HRESULT kNotAvailable = E_FAIL;

}  // namespace

CXThemeHelper g_xpStyle;

CXThemeHelper::CXThemeHelper() {
  ++g_lib.users;
  // A later helper shares the filled table; after a failed load the flag is still false, so it
  // tries again.
  if (g_lib.available) return;
  g_lib.module = ::LoadLibraryW(L"UXTHEME.DLL");
  if (!g_lib.module) return;
  bool all = Find(g_lib.closeThemeData, "CloseThemeData");
  // Find stands left of && so that the lookup runs even after an earlier miss.
  all = Find(g_lib.drawThemeBackground, "DrawThemeBackground") && all;
  all = Find(g_lib.drawThemeParentBackground, "DrawThemeParentBackground") && all;
  all = Find(g_lib.drawThemeText, "DrawThemeText") && all;
  all = Find(g_lib.getThemeBackgroundContentRect, "GetThemeBackgroundContentRect") && all;
  all = Find(g_lib.isAppThemed, "IsAppThemed") && all;
  all = Find(g_lib.isThemeActive, "IsThemeActive") && all;
  all = Find(g_lib.openThemeData, "OpenThemeData") && all;
  if (all) {
    g_lib.available = true;
  } else {
    // Unload clears the count too, so it is carried across the reset; this helper is still alive
    // and its destructor will decrement it.
    int users = g_lib.users;
    Unload();
    g_lib.users = users;
  }
}

CXThemeHelper::~CXThemeHelper() {
  if (g_lib.users > 0) --g_lib.users;
  if (g_lib.users == 0) Unload();
}

bool CXThemeHelper::IsThemeLibAvailable() { return g_lib.available; }

// Null also means that the active style has no match for the class list, so callers need one test
// for both cases.
HTHEME CXThemeHelper::OpenThemeData(HWND wnd, LPCWSTR classList) const {
  return g_lib.available ? g_lib.openThemeData(wnd, classList) : nullptr;
}

HRESULT CXThemeHelper::CloseThemeData(HTHEME theme) const {
  return g_lib.available ? g_lib.closeThemeData(theme) : kNotAvailable;
}

HRESULT CXThemeHelper::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state,
                                           const RECT* rect, const RECT* clip) const {
  return g_lib.available ? g_lib.drawThemeBackground(theme, dc, part, state, rect, clip)
                         : kNotAvailable;
}

HRESULT CXThemeHelper::DrawThemeParentBackground(HWND wnd, HDC dc, const RECT* rect) const {
  return g_lib.available ? g_lib.drawThemeParentBackground(wnd, dc, rect) : kNotAvailable;
}

HRESULT CXThemeHelper::DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text,
                                     int count, DWORD textFlags, DWORD textFlags2,
                                     const RECT* rect) const {
  return g_lib.available
             ? g_lib.drawThemeText(theme, dc, part, state, text, count, textFlags, textFlags2, rect)
             : kNotAvailable;
}

HRESULT CXThemeHelper::GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state,
                                                     const RECT* bounds, RECT* content) const {
  return g_lib.available
             ? g_lib.getThemeBackgroundContentRect(theme, dc, part, state, bounds, content)
             : kNotAvailable;
}

BOOL CXThemeHelper::IsAppThemed() const { return g_lib.available ? g_lib.isAppThemed() : FALSE; }

BOOL CXThemeHelper::IsThemeActive() const {
  return g_lib.available ? g_lib.isThemeActive() : FALSE;
}
