/*
 * Shows a bitmap with optional text in a topmost pop-up for a set time, then destroys the window
 * and itself. Create stores the style and makes a hidden, zero-sized window; SetBitmap reads that
 * style to work out size and position, which Show applies before it paints and starts the timer,
 * so the three must run in this order. The timer message, or a click or key if enabled, leads to
 * Hide, and destroying the window ends in OnDestroyed, which deletes the object.
 */
#include "manager/shell/splashscreenex.h"

#include <cstring>
#include <vector>

#include "fw/resources.h"

CSplashScreenEx::CSplashScreenEx() {
  // The fade needs AnimateWindow; without it the splash just shows and hides.
  if (HMODULE user32 = ::GetModuleHandle(TEXT("USER32.DLL")))
    m_fadeFn = reinterpret_cast<AnimateWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "AnimateWindow")));
  LOGFONT lf{};
  if (::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf))
    m_font.reset(::CreateFontIndirect(&lf));
}

CSplashScreenEx::~CSplashScreenEx() = default;

bool CSplashScreenEx::RegisterWindowClass() {
  const UINT base = CS_DBLCLKS | CS_SAVEBITS;
  const bool shadow = (m_style & CSS_SHADOW) != 0;
  HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
  HBRUSH background = ::GetSysColorBrush(COLOR_WINDOW);
  if (fw::Window::RegisterClass(CLASS_NAME, base | (shadow ? CS_DROPSHADOW : 0), arrow, background))
    return true;
  if (!shadow) return false;
  // Older systems reject the drop shadow.
  fw::Window::RegisterClass(CLASS_NAME, base, arrow, background);
  // The second result is ignored: if the class does not exist, CreateEx fails and Create returns
  // false.
  return true;
}

bool CSplashScreenEx::Create(HWND parent, const TCHAR* text, DWORD timeout, DWORD style) {
  m_parent = parent;
  m_text = text ? text : TEXT("");
  m_timeout = timeout;
  m_style = style;
  if (!RegisterWindowClass()) return false;
  return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, CLASS_NAME, TEXT(""), WS_POPUP, 0, 0, 0, 0,
                  parent) != nullptr;
}

void CSplashScreenEx::SetText(const TCHAR* text) {
  m_text = text ? text : TEXT("");
  // No erase is needed with a bitmap: the repaint copies it over the old text first.
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CSplashScreenEx::SetBitmap(UINT id, int red, int green, int blue) {
  m_bitmap.reset(fw::LoadBitmapRes(id));
  if (!m_bitmap) return false;
  BITMAP bm{};
  ::GetObject(m_bitmap.get(), sizeof bm, &bm);
  m_width = bm.bmWidth;
  m_height = bm.bmHeight;
  // Resets the text area to the whole picture, so a SetTextRect made earlier is lost.
  m_textRect = {0, 0, m_width, m_height};

  if (m_style & CSS_CENTERSCREEN) {
    // A 400 x 200 picture on a 1920 x 1080 screen lands at (760, 440).
    m_x = (::GetSystemMetrics(SM_CXSCREEN) - m_width) / 2;
    m_y = (::GetSystemMetrics(SM_CYSCREEN) - m_height) / 2;
  } else if (m_style & CSS_CENTERAPP) {
    RECT pr;
    if (m_parent && ::GetWindowRect(m_parent, &pr)) {
      m_x = pr.left + ((pr.right - pr.left) - m_width) / 2;
      m_y = pr.top + ((pr.bottom - pr.top) - m_height) / 2;
    }
  }

  // A single -1 is enough to skip the cut. It also needs the window to exist, since the region is
  // set on it at once.
  if (red != -1 && green != -1 && blue != -1 && m_hWnd) {
    const COLORREF transparent = RGB(red, green, blue);
    // The pixels as 32-bit values, bottom row first.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = m_width;
    bi.bmiHeader.biHeight = m_height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> pixels(static_cast<size_t>(m_width) * m_height);
    fw::WindowDC screen(nullptr);
    if (!::GetDIBits(screen.get(), m_bitmap.get(), 0, m_height, pixels.data(), &bi, DIB_RGB_COLORS))
      return true;

    // One-pixel-high rectangles of the runs that are not transparent; the
    // list grows in blocks of 40.
    constexpr size_t kBlock = 40;
    std::vector<RECT> runs;
    runs.reserve(kBlock);
    for (int row = 0; row < m_height; ++row) {
      // The positive biHeight gives the bottom row first, while window regions count from the top:
      // with 200 rows, row 0 is y 199.
      const int y = m_height - 1 - row;
      const RGBQUAD* line = &pixels[static_cast<size_t>(row) * m_width];
      int x = 0;
      while (x < m_width) {
        auto isTransparent = [&](int i) {
          return RGB(line[i].rgbRed, line[i].rgbGreen, line[i].rgbBlue) == transparent;
        };
        while (x < m_width && isTransparent(x)) ++x;
        // If only pixels 2 to 4 of an 8-pixel row are opaque, start is 2 and x stops at 5, giving
        // {2, y, 5, y + 1}; right and bottom lie just outside the run.
        const int start = x;
        while (x < m_width && !isTransparent(x)) ++x;
        if (x > start) {
          if (runs.size() == runs.capacity()) runs.reserve(runs.capacity() + kBlock);
          runs.push_back(RECT{start, y, x, y + 1});
        }
      }
    }
    // ExtCreateRegion wants header and rectangles in one block: three runs take 32 + 48 = 80
    // bytes.
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    rd->rdh.dwSize = sizeof(RGNDATAHEADER);
    rd->rdh.iType = RDH_RECTANGLES;
    rd->rdh.nCount = static_cast<DWORD>(runs.size());
    rd->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    rd->rdh.rcBound = {0, 0, m_width, m_height};
    if (!runs.empty()) std::memcpy(rd->Buffer, runs.data(), runs.size() * sizeof(RECT));
    fw::UniqueRgn region(::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rd));
    // After a successful SetWindowRgn the system owns the region, so it is released here;
    // otherwise UniqueRgn deletes it.
    if (region && ::SetWindowRgn(m_hWnd, region.get(), TRUE)) region.release();
  }
  return true;
}

void CSplashScreenEx::Show() {
  if (!m_hWnd) return;
  ::SetWindowPos(m_hWnd, nullptr, m_x, m_y, m_width, m_height, SWP_NOACTIVATE | SWP_NOZORDER);
  // AnimateWindow returns only when the blend is finished, so a fading Show holds up its caller
  // for about 500 ms.
  if ((m_style & CSS_FADEIN) && m_fadeFn)
    m_fadeFn(m_hWnd, FADE_IN_MS, AW_BLEND);
  else
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  // Paint now: the owner usually goes on with its own start-up before the
  // message loop runs, and the splash must not stand there empty meanwhile.
  ::UpdateWindow(m_hWnd);
  // Counted from the end of the fade-in; WM_TIMER is handled only once the thread runs a message
  // loop.
  if (m_timeout != 0) ::SetTimer(m_hWnd, TIMER_ID, m_timeout, nullptr);
}

void CSplashScreenEx::Hide() {
  if (!m_hWnd) return;
  if ((m_style & CSS_FADEOUT) && m_fadeFn)
    m_fadeFn(m_hWnd, FADE_OUT_MS, AW_BLEND | AW_HIDE);
  else
    ::ShowWindow(m_hWnd, SW_HIDE);
  ::DestroyWindow(m_hWnd);  // the object is deleted in OnDestroyed
}

void CSplashScreenEx::DrawWindow(HDC dc) {
  if (m_bitmap) {
    fw::MemoryDC mem(dc);
    fw::SelectGuard sel(mem.get(), m_bitmap.get());
    ::BitBlt(dc, 0, 0, m_width, m_height, mem.get(), 0, 0, SRCCOPY);
  }
  if (m_text.empty()) return;
  // Puts back the font, colour and mode, so the caller's DC is not left holding m_font.
  fw::SavedDC saved(dc);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_textColor);
  if (m_font) ::SelectObject(dc, m_font.get());
  RECT r = m_textRect;
  ::DrawText(dc, m_text.c_str(), -1, &r, m_textFormat);
}

bool CSplashScreenEx::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;  // the bitmap covers the window
      return true;
    case WM_PAINT: {
      fw::PaintDC dc(m_hWnd);
      DrawWindow(dc.get());
      result = 0;
      return true;
    }
    // AnimateWindow can ask for the content this way during a blend, with the target DC in wParam.
    case WM_PRINTCLIENT:
      DrawWindow(reinterpret_cast<HDC>(wp));
      result = 0;
      return true;
    case WM_TIMER:
      if (wp != TIMER_ID) return false;
      ::KillTimer(m_hWnd, TIMER_ID);
      Hide();
      result = 0;
      return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      if (!(m_style & CSS_HIDEONCLICK)) return false;
      Hide();
      result = 0;
      return true;
    default:
      return false;
  }
}

void CSplashScreenEx::OnDestroyed() {
  // Another splash may still use the class; then this fails and it stays.
  ::UnregisterClass(CLASS_NAME, ::GetModuleHandle(nullptr));
  // Must stay the last statement: no member may be touched afterwards.
  delete this;
}
