// The visual-styles library, UXTHEME.DLL, loaded at run time by name so that
// the program also runs where it is missing. One process-wide instance,
// `g_xpStyle`, loads it at program start and unloads it at the end; every
// call is made only while the library and all eight entry points are there
// (otherwise the calls fail harmlessly and callers draw the classic look).
#pragma once

#include <windows.h>

using HTHEME = HANDLE;

class CXThemeHelper {
 public:
  CXThemeHelper();   // counts a user; loads the library for the first one
  ~CXThemeHelper();  // unloads it when the last user goes
  CXThemeHelper(const CXThemeHelper&) = delete;
  CXThemeHelper& operator=(const CXThemeHelper&) = delete;

  static bool IsThemeLibAvailable();

  HTHEME OpenThemeData(HWND wnd, LPCWSTR classList) const;
  HRESULT CloseThemeData(HTHEME theme) const;
  HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                              const RECT* clip) const;
  HRESULT DrawThemeParentBackground(HWND wnd, HDC dc, const RECT* rect) const;
  HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                        DWORD textFlags, DWORD textFlags2, const RECT* rect) const;
  HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state,
                                        const RECT* bounds, RECT* content) const;
  BOOL IsAppThemed() const;
  BOOL IsThemeActive() const;
};

extern CXThemeHelper g_xpStyle;
