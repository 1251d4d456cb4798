/*
 * Draws a push button with an optional icon, toggle state and toolbar look, either through the
 * visual style or in the classic way. The setters store a value and repaint at once; WindowProc
 * keeps the hot, pressed and toggled flags; DrawItem turns these and the item state into one
 * off-screen picture. The theme handle and the copy of the parent's background are made on the
 * first paint and again whenever m_bFirstTime is set. Messages not handled here go on to
 * COddButton, which keeps the default-button state.
 */
#include "encoder/controls/xbuttonxp.h"

#include <windowsx.h>

#include <vector>

#include "fw/resources.h"

namespace {

// Button parts and states of the visual style.
const int kPartPushButton = 1;
const int kStateNormal = 1, kStateHot = 2, kStatePressed = 3, kStateDisabled = 4, kStateDefault = 5;

SIZE IconSize(HICON icon) {
  // The fallback when there is no icon, or when it has no colour bitmap, as with monochrome icons.
  SIZE size = {32, 32};
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return size;
  // GetIconInfo creates new bitmaps that the caller must delete, so both are owned here although
  // only one is measured.
  fw::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
  BITMAP bm{};
  if (color && ::GetObject(color.get(), sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
  return size;
}

// A grey copy of `icon`: every colour pixel becomes the mean of its channels
// (pure white 254), alpha kept; transparent black pixels are left alone.
// nullptr when the icon has no readable colour bitmap.
HICON MakeGreyIcon(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return nullptr;
  fw::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
  BITMAP bm{};
  if (!color || !::GetObject(color.get(), sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return nullptr;
  const int w = bm.bmWidth, h = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // Top-down rows. The same header serves the read and the new DIB section, so both have one
  // layout and a single memcpy moves the pixels.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // 32-bit rows need no padding: a 16 x 16 icon takes 16 * 16 * 4 = 1024 bytes.
  std::vector<BYTE> px(static_cast<size_t>(w) * h * 4);
  fw::WindowDC screen(nullptr);
  if (::GetDIBits(screen.get(), color.get(), 0, static_cast<UINT>(h), px.data(), &bi,
                  DIB_RGB_COLORS) != h)
    return nullptr;
  for (size_t i = 0; i < px.size(); i += 4) {
    BYTE b = px[i], g = px[i + 1], r = px[i + 2], a = px[i + 3];
    int sum = r + g + b;
    if (a == 0 && sum < 3) continue;
    // For example 200, 100 and 30 add up to 330 and give 110 in all three channels.
    BYTE grey = (r == 255 && g == 255 && b == 255) ? 254 : static_cast<BYTE>(sum / 3);
    px[i] = px[i + 1] = px[i + 2] = grey;
  }
  void* bits = nullptr;
  fw::UniqueBitmap greyColor(
      ::CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!greyColor || !bits) return nullptr;
  memcpy(bits, px.data(), px.size());
  ICONINFO grey{};
  grey.fIcon = TRUE;
  // The original mask is reused, so the grey icon keeps the shape. CreateIconIndirect copies both
  // bitmaps, and the wrappers here still delete their own.
  grey.hbmMask = mask.get();
  grey.hbmColor = greyColor.get();
  return ::CreateIconIndirect(&grey);
}

}  // namespace

CXButtonXP::~CXButtonXP() { CloseTheme(); }

void CXButtonXP::CloseTheme() {
  if (m_hTheme && CXThemeHelper::IsThemeLibAvailable()) g_xpStyle.CloseThemeData(m_hTheme);
  // Clearing the handle makes a second call harmless and makes IsThemed false until DrawItem opens
  // a theme again.
  m_hTheme = nullptr;
}

void CXButtonXP::RedrawNow() {
  // RDW_UPDATENOW paints before returning, so a setter must store its values before calling this.
  // Without a window the values simply wait for the first paint.
  if (m_hWnd) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

CXButtonXP& CXButtonXP::SetIcon(HICON icon) {
  // The button takes the icon over, and the previous one is released. Passing nullptr removes both
  // the icon and its grey copy.
  m_icon.reset(icon);
  m_greyIcon.reset(icon ? MakeGreyIcon(icon) : nullptr);
  // Each new icon goes back to the left, so SetIconAlignment has to be called after SetIcon.
  m_nIconAlign = kIconLeft;
  RedrawNow();
  return *this;
}

CXButtonXP& CXButtonXP::SetIcon(UINT id, int cx, int cy) {
  // Not shared: the button destroys its icon.
  return SetIcon(static_cast<HICON>(
      ::LoadImage(fw::ResourceModule(), MAKEINTRESOURCE(id), IMAGE_ICON, cx, cy, 0)));
}

CXButtonXP& CXButtonXP::SetIconAlignment(int alignment) {
  m_nIconAlign = alignment == kIconRight ? kIconRight : kIconLeft;
  RedrawNow();
  return *this;
}

CXButtonXP& CXButtonXP::SetToggle(bool on) {
  m_bToggle = on;
  // Switching the mode either way starts untoggled; call SetToggleState afterwards to begin
  // toggled.
  m_bToggled = false;
  RedrawNow();
  return *this;
}

CXButtonXP& CXButtonXP::SetToggleState(bool toggled) {
  m_bToggled = toggled;
  RedrawNow();
  return *this;
}

CXButtonXP& CXButtonXP::EnableTheming(bool on) {
  m_bEnableTheming = on;
  RedrawNow();
  return *this;
}

CXButtonXP& CXButtonXP::SetDrawToolbar(bool on) {
  m_bDrawToolbar = on;
  // Must be set before RedrawNow, which paints at once and would otherwise use the old theme
  // class.
  m_bFirstTime = true;  // another theme class
  RedrawNow();
  return *this;
}

CXButtonXP& CXButtonXP::SetBackgroundColor(COLORREF color) {
  m_crBackground = color;
  RedrawNow();
  return *this;
}

CXButtonXP& CXButtonXP::SetTextColor(COLORREF color) {
  m_crText = color;
  RedrawNow();
  return *this;
}

bool CXButtonXP::IsThemed() const {
  // Setting a custom background or text colour switches to the classic look, because the visual
  // style would not use those colours. Setting both back to kDefaultColor brings the theme back;
  // the handle stays open meanwhile.
  return m_hTheme && m_bEnableTheming && g_xpStyle.IsAppThemed() &&
         m_crBackground == kDefaultColor && m_crText == kDefaultColor;
}

bool CXButtonXP::WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_GETDLGCODE: {
      // Every key but Tab comes to the button, so Space and Enter click it
      // here and Tab still moves the focus.
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      // lp may be null when the dialog manager asks in general rather than about one key.
      // Answering here means that COddButton's reply to this message is not used.
      result = (m && m->message == WM_KEYDOWN && m->wParam == VK_TAB) ? 0 : DLGC_WANTALLKEYS;
      return true;
    }
    case WM_KEYDOWN:
      if (lp & (1 << 30)) {  // auto-repeat: one click per key press
        result = 0;
        return true;
      }
      // The key acts as a mouse press at client point (1, 1). This lies inside the button, so the
      // release test for toggles below accepts it.
      if (wp == VK_SPACE || wp == VK_RETURN)
        ::SendMessage(m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
      return false;
    case WM_KEYUP:
      if (wp == VK_SPACE || wp == VK_RETURN)
        ::SendMessage(m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
      return false;
    case WM_LBUTTONDOWN:
      m_bLButtonDown = true;
      if (m_bToggle) {
        // Toggles already on the press, so the new state shows while the button is held; the
        // release takes it back if it happens outside.
        m_bToggled = !m_bToggled;
        Invalidate();
      }
      return false;
    case WM_LBUTTONUP: {
      m_bLButtonDown = false;
      if (m_bDoubleClick) {
        // The second click of a double click.
        ::SendMessage(m_hWnd, BM_SETSTATE, FALSE, 0);
        // Cleared before the parent is notified, so that messages handled during its click code do
        // not see a pending double click.
        m_bDoubleClick = false;
        ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                      reinterpret_cast<LPARAM>(m_hWnd));
      }
      if (m_bToggle) {
        // Both sides of the test are in screen coordinates. A button that is off turns on at the
        // press; released outside, it is flipped back to off.
        POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ::ClientToScreen(m_hWnd, &pt);
        RECT wr;
        ::GetWindowRect(m_hWnd, &wr);
        if (!::PtInRect(&wr, pt)) {  // released outside: no toggle
          m_bToggled = !m_bToggled;
          Invalidate();
        }
      }
      return false;
    }
    case WM_LBUTTONDBLCLK:
      // Windows sends this message in place of the second press. A toggle button is not flipped
      // here, so a double click released inside toggles it once. A plain button sets
      // m_bDoubleClick, and the coming WM_LBUTTONUP sends the second click itself.
      if (m_bToggle) {
        ::SendMessage(m_hWnd, BM_SETSTATE, m_bToggled ? TRUE : FALSE, 0);
      } else {
        ::SendMessage(m_hWnd, BM_SETSTATE, TRUE, 0);
        m_bDoubleClick = true;
      }
      result = 0;
      return true;
    case WM_THEMECHANGED:
      // Open the theme again at the next paint, also when there was none
      // before (a style switched on while the program runs).
      CloseTheme();
      m_bFirstTime = true;
      return false;
    case WM_MOUSEMOVE: {
      POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ::ClientToScreen(m_hWnd, &pt);
      RECT wr;
      ::GetWindowRect(m_hWnd, &wr);
      bool hot = ::PtInRect(&wr, pt) != FALSE;
      // Repaints only when the pointer crosses the border, not on every move.
      if (hot != m_bHot) {
        m_bHot = hot;
        Invalidate();
        if (hot) {
          // A leave request is used up once WM_MOUSELEAVE arrives, so it is made anew at each
          // entry.
          TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
          ::TrackMouseEvent(&tme);
        }
      }
      return false;
    }
    case WM_MOUSELEAVE:
      // Besides ending the hot look, this lets the next move count as an entry and ask for leave
      // tracking again.
      m_bHot = false;
      RedrawNow();
      return false;
    case WM_ERASEBKGND:
      result = TRUE;  // DrawItem paints every pixel
      return true;
    default:
      return COddButton::WindowProc(msg, wp, lp, result);
  }
}

bool CXButtonXP::OnReflect(UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
  if (msg != WM_DRAWITEM) return false;
  DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
  result = TRUE;
  return true;
}

void CXButtonXP::SaveParentBackground() {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  RECT wr;
  ::GetWindowRect(m_hWnd, &wr);
  // Client coordinates of the parent, as InvalidateRect needs them. The rectangle is mapped as two
  // points.
  RECT inParent = wr;
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&inParent), 2);

  // Let the parent paint the area with the button out of the way.
  LONG_PTR style = ::GetWindowLongPtr(m_hWnd, GWL_STYLE);
  // A button that was hidden before must not be made visible at the end.
  const bool visible = (style & WS_VISIBLE) != 0;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  ::InvalidateRect(parent, &inParent, TRUE);
  ::UpdateWindow(parent);

  RECT pw;
  ::GetWindowRect(parent, &pw);
  // The copy below reads from a DC of the parent's whole window, so the offset counts from its
  // outer corner, not its client area. A button at screen (110, 240) in a parent at (100, 200)
  // gives (10, 40).
  m_rectParentBg = wr;
  ::OffsetRect(&m_rectParentBg, -pw.left, -pw.top);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // Dropping the old picture first means that a failed capture leaves none, and DrawItem then
  // skips the copy instead of showing a stale one.
  m_bmpParentBg.reset();
  if (fw::WholeWindowDC parentDC(parent); parentDC) {
    fw::MemoryDC mem(parentDC.get());
    m_bmpParentBg.reset(::CreateCompatibleBitmap(parentDC.get(), w, h));
    if (mem && m_bmpParentBg) {
      fw::SelectGuard select(mem.get(), m_bmpParentBg.get());
      ::BitBlt(mem.get(), 0, 0, w, h, parentDC.get(), m_rectParentBg.left, m_rectParentBg.top,
               SRCCOPY);
    }
  }

  if (visible) {
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, style | WS_VISIBLE);
    ::UpdateWindow(parent);
  }
}

void CXButtonXP::DrawItem(const DRAWITEMSTRUCT& dis) {
  const RECT& item = dis.rcItem;
  const int w = item.right - item.left, h = item.bottom - item.top;
  // An empty item has nothing to show, and no useful bitmap could be made for it.
  if (w <= 0 || h <= 0) return;

  // 1. Everything is drawn off screen, starting from what is there.
  fw::MemoryDC mem(dis.hDC);
  fw::UniqueBitmap bitmap(::CreateCompatibleBitmap(dis.hDC, w, h));
  if (!mem || !bitmap) return;
  HDC dc = mem.get();
  // Declared after the DC and the bitmap, so it is undone first and the bitmap is deselected
  // before it is deleted.
  fw::SelectGuard selectBitmap(dc, bitmap.get());
  ::BitBlt(dc, 0, 0, w, h, dis.hDC, item.left, item.top, SRCCOPY);
  ::SetBkMode(dc, TRANSPARENT);
  HFONT font = reinterpret_cast<HFONT>(Send(WM_GETFONT));
  fw::SelectGuard selectFont(
      dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));

  // 2. The theme and the parent background, at the first paint and after a theme change.
  if (m_bFirstTime) {
    // Cleared before SaveParentBackground, which makes the parent repaint; a paint of this button
    // set off by that must not start the setup again.
    m_bFirstTime = false;
    CloseTheme();
    if (CXThemeHelper::IsThemeLibAvailable())
      m_hTheme = g_xpStyle.OpenThemeData(m_hWnd, m_bDrawToolbar ? L"Toolbar" : L"Button");
    SaveParentBackground();
  }

  // 3.-5. What to draw.
  std::wstring text;
  {
    int n = ::GetWindowTextLengthW(m_hWnd);
    // One extra element for the terminating null. The length is then taken from the second call,
    // since the first may report more than is copied.
    std::vector<wchar_t> buf(static_cast<size_t>(n > 0 ? n : 0) + 1);
    n = ::GetWindowTextW(m_hWnd, buf.data(), static_cast<int>(buf.size()));
    text.assign(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
  }
  bool pressed = (dis.itemState & ODS_SELECTED) != 0;
  bool focus = (dis.itemState & ODS_FOCUS) != 0;
  const bool disabled = (dis.itemState & ODS_DISABLED) != 0;
  const bool showFocus = (dis.itemState & ODS_NOFOCUSRECT) == 0;
  bool isDefault = m_bIsDefault;
  const bool themed = IsThemed();
  // While the mouse is held outside, the toggle shows the state it would fall back to. Off and
  // pressed draws as on; dragged out, it draws as off, matching what WM_LBUTTONUP does there.
  if (m_bToggle) pressed = (m_bLButtonDown && !m_bHot) ? !m_bToggled : m_bToggled;

  RECT rc = {0, 0, w, h};
  // 6. Toolbar look: flat over the parent's pixels.
  if (m_bDrawToolbar) {
    if (m_bmpParentBg) {
      fw::MemoryDC bg(dc);
      fw::SelectGuard select(bg.get(), m_bmpParentBg.get());
      ::BitBlt(dc, 0, 0, w, h, bg.get(), 0, 0, SRCCOPY);
    }
    // The toolbar look shows neither a focus rectangle nor a default frame, so both are dropped
    // before a state is chosen.
    focus = false;
    isDefault = false;
  }

  // The order of the tests sets the priority: a disabled button never looks pressed or hot, and
  // the default look appears only when nothing else applies.
  if (themed) {
    // 7. The visual style.
    int state = disabled               ? kStateDisabled
                : pressed              ? kStatePressed
                : m_bHot               ? kStateHot
                : (focus || isDefault) ? kStateDefault
                                       : kStateNormal;
    // The visual style may leave parts such as rounded corners see-through, so the parent's
    // background has to be there first.
    g_xpStyle.DrawThemeParentBackground(m_hWnd, dc, &rc);
    g_xpStyle.DrawThemeBackground(m_hTheme, dc, kPartPushButton, state, &rc, nullptr);
  } else {
    // 8. The classic look.
    const bool customColors = m_crBackground != kDefaultColor || m_crText != kDefaultColor;
    fw::UniqueBrush face(::CreateSolidBrush(
        m_crBackground == kDefaultColor ? ::GetSysColor(COLOR_BTNFACE) : m_crBackground));
    // A toolbar button with default colours keeps the parent's pixels copied above; with a custom
    // colour even the toolbar look is filled.
    if (!(m_bDrawToolbar && !customColors)) {
      RECT inner = rc;
      ::InflateRect(&inner, -1, -1);
      ::FillRect(dc, &inner, face.get());
    }
    // The black frame takes one pixel, so the edge, the text area and the focus rectangle move
    // inward with rc. A pressed toggle leaves the frame out but still shrinks.
    if (focus || isDefault) {
      if (!(m_bToggle && pressed))
        ::FrameRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      ::InflateRect(&rc, -1, -1);
    }
    // An unpressed toolbar button gets no edge at all, which makes it look flat.
    if (pressed)
      ::DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
    else if (!m_bDrawToolbar)
      ::DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT);
  }

  // 9. Icon and text.
  RECT textArea = {0, rc.top, w, rc.bottom};
  const bool hasIcon = m_icon.get() != nullptr;
  // Must run before DrawText, because it narrows textArea to the space beside the icon.
  if (hasIcon) DrawIcon(dc, {0, 0, w, h}, !text.empty(), pressed, disabled, themed, &textArea);
  if (!text.empty()) DrawText(dc, text, textArea, hasIcon, pressed, disabled, themed);

  // 10. Focus rectangle.
  if (focus && showFocus) {
    // Three pixels inside rc, which is already one smaller in the classic look: with a width of 75
    // it runs from 4 to 71.
    RECT f = rc;
    ::InflateRect(&f, -3, -3);
    ::DrawFocusRect(dc, &f);
  }

  // 11. One copy to the screen.
  ::BitBlt(dis.hDC, item.left, item.top, w, h, dc, 0, 0, SRCCOPY);
}

void CXButtonXP::DrawIcon(HDC dc, const RECT& item, bool hasText, bool pressed, bool disabled,
                          bool themed, RECT* textArea) const {
  const SIZE size = IconSize(m_icon.get());
  const int iw = size.cx, ih = size.cy;
  const int width = item.right - item.left;
  int x;
  // With a width of 100 and a 16 pixel icon: alone it sits at x = 42; on the right at 76, with
  // text from 8 to 76; on the left at 4, with text from 24 to 92.
  if (!hasText) {
    x = (width - iw) / 2;
  } else if (m_nIconAlign == kIconRight) {
    x = item.right - iw / 2 - iw;
    textArea->left = iw / 2;
    textArea->right = width - iw / 2 - iw;
  } else {
    x = iw / 4;
    textArea->left = iw + 2 * (iw / 4);
    textArea->right = width - iw / 2;
  }
  int y = (item.bottom - item.top - ih) / 2;
  // The classic look shifts the content by one pixel when pressed, and DrawText shifts the text to
  // match. A theme shows the press in its background instead.
  if (pressed && !themed) {
    ++x;
    ++y;
  }
  // A disabled icon uses the grey copy made by SetIcon. If none could be made, DrawState produces
  // the system's disabled look.
  if (!disabled)
    ::DrawIconEx(dc, x, y, m_icon.get(), iw, ih, 0, nullptr, DI_NORMAL);
  else if (m_greyIcon.get())
    ::DrawIconEx(dc, x, y, m_greyIcon.get(), iw, ih, 0, nullptr, DI_NORMAL);
  else
    ::DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_icon.get()), 0, x, y, iw, ih,
                DST_ICON | DSS_DISABLED);
}

void CXButtonXP::DrawText(HDC dc, const std::wstring& text, const RECT& area, bool hasIcon,
                          bool pressed, bool disabled, bool themed) const {
  const LONG_PTR style = ::GetWindowLongPtr(m_hWnd, GWL_STYLE);
  // DT_VCENTER works for single lines only, so wrapped text relies on the rectangle itself being
  // centred below.
  UINT format = ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE) | DT_VCENTER;
  if (!hasIcon) format |= DT_CENTER;

  // Measure, then centre in the area both ways.
  RECT calc = area;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, format | DT_CALCRECT);
  const int tw = calc.right - calc.left, th = calc.bottom - calc.top;
  RECT r;
  // An area from 24 to 92 and text 40 wide give 24 + (68 - 40) / 2 = 38. Text wider than the area
  // sticks out equally on both sides.
  r.left = area.left + ((area.right - area.left) - tw) / 2;
  r.top = area.top + ((area.bottom - area.top) - th) / 2;
  r.right = r.left + tw;
  r.bottom = r.top + th;
  if (pressed && !themed) ::OffsetRect(&r, 1, 1);

  const int n = static_cast<int>(text.size());
  // The toolbar look takes its text from the plain branches even when themed. There, disabled text
  // is drawn twice, a highlight one pixel down and right and then the shadow colour over it, which
  // looks engraved.
  if (themed && !m_bDrawToolbar) {
    g_xpStyle.DrawThemeText(m_hTheme, dc, kPartPushButton, disabled ? kStateDisabled : kStateNormal,
                            text.c_str(), n, format, 0, &r);
  } else if (disabled) {
    ::OffsetRect(&r, 1, 1);
    ::SetTextColor(dc, ::GetSysColor(COLOR_3DHILIGHT));
    ::DrawTextW(dc, text.c_str(), n, &r, format);
    ::OffsetRect(&r, -1, -1);
    ::SetTextColor(dc, ::GetSysColor(COLOR_3DSHADOW));
    ::DrawTextW(dc, text.c_str(), n, &r, format);
  } else {
    ::SetTextColor(dc, m_crText == kDefaultColor ? ::GetSysColor(COLOR_BTNTEXT) : m_crText);
    ::DrawTextW(dc, text.c_str(), n, &r, format);
  }
}
