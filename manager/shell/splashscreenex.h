// CSplashScreenEx: a borderless, topmost pop-up window that shows a bitmap
// (and optionally a line of text) for a fixed time, fading in and out where
// the system can, and then destroys itself. The object deletes itself when
// its window is gone: make it with new and keep no pointer after Show.
//
//   auto* splash = new CSplashScreenEx;
//   splash->Create(mainWnd, nullptr, 2000, CSS_FADE | CSS_SHADOW | CSS_CENTERSCREEN);
//   splash->SetBitmap(IDB_SPLASH, -1, -1, -1);
//   splash->Show();
#pragma once

#include <windows.h>

#include "fw/handles.h"
#include "fw/text.h"
#include "fw/window.h"

// Style bits of Create.
enum : DWORD {
  CSS_FADEIN = 1,   // show with a 500 ms blend
  CSS_FADEOUT = 2,  // hide with a 200 ms blend
  CSS_FADE = CSS_FADEIN | CSS_FADEOUT,
  CSS_SHADOW = 4,        // drop shadow under the window
  CSS_CENTERSCREEN = 8,  // centred on the primary screen
  CSS_CENTERAPP = 16,    // centred on the parent (when not centred on the screen)
  CSS_HIDEONCLICK = 32,  // a key or mouse-button press on the window hides it
};

class CSplashScreenEx : public fw::Window {
 public:
  static constexpr const TCHAR* CLASS_NAME = TEXT("SplashScreenExClass");
  static constexpr UINT_PTR TIMER_ID = 0;
  static constexpr DWORD FADE_IN_MS = 500;
  static constexpr DWORD FADE_OUT_MS = 200;

  CSplashScreenEx();
  ~CSplashScreenEx() override;

  // Creates the hidden window owned by `parent` (required). `text` may be
  // null; `timeout` 0 keeps the splash until Hide. True when the window exists.
  bool Create(HWND parent, const TCHAR* text = nullptr, DWORD timeout = 2000, DWORD style = 0);
  // Loads bitmap `id`, sizes and places the window. With all of red, green
  // and blue other than -1, pixels of exactly that colour are cut away.
  bool SetBitmap(UINT id, int red = -1, int green = -1, int blue = -1);
  // Places and shows the window and starts the display time.
  void Show();
  // Hides (fading if asked) and destroys the window; the object then deletes itself.
  void Hide();

  void SetText(const TCHAR* text);
  void SetTextColor(COLORREF color) { m_textColor = color; }
  void SetTextRect(const RECT& rect) { m_textRect = rect; }
  void SetTextFormat(UINT format) { m_textFormat = format; }

  DWORD GetStyle() const { return m_style; }
  DWORD GetTimeout() const { return m_timeout; }

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnDestroyed() override;
  // Copies the bitmap and draws the text.
  void DrawWindow(HDC dc);

 private:
  using AnimateWindowFn = BOOL(WINAPI*)(HWND, DWORD, DWORD);
  bool RegisterWindowClass();

  AnimateWindowFn m_fadeFn = nullptr;
  HWND m_parent = nullptr;
  fw::UniqueBitmap m_bitmap;
  fw::UniqueFont m_font;
  fw::tstring m_text;
  RECT m_textRect = {0, 0, 0, 0};
  UINT m_textFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  COLORREF m_textColor = RGB(0, 0, 0);
  int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
  DWORD m_timeout = 2000;
  DWORD m_style = 0;
};
