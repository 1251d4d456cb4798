/*
 * Paints a progress bar as a bevel in shades of a single base colour. SetColor derives the shades
 * and their pens once, and Paint reuses them, asking the native control for range and position
 * each time. A frame is built in a memory bitmap and copied over in one step, which is why
 * background erasing is suppressed. DrawBar works from the bar's rectangle alone, and its lines
 * partly overwrite each other, so their order counts.
 */
#include "manager/controls/macprogressctrl.h"

namespace {

// One part of a colour moved by `amount`, left as it is when the result
// would leave 0..255.
BYTE Shift(BYTE part, int amount) {
  int v = part + amount;
  return (v < 0 || v > 255) ? part : static_cast<BYTE>(v);
}

COLORREF ShiftColor(COLORREF c, int amount) {
  return RGB(Shift(GetRValue(c), amount), Shift(GetGValue(c), amount), Shift(GetBValue(c), amount));
}

// Leaves the pen selected and the current position at the end point, so a plain LineTo after it
// continues the same stroke.
void Line(HDC dc, HPEN pen, int x1, int y1, int x2, int y2) {
  ::SelectObject(dc, pen);
  ::MoveToEx(dc, x1, y1, nullptr);
  ::LineTo(dc, x2, y2);
}

}  // namespace

CMacProgressCtrl::CMacProgressCtrl() { SetColor(::GetSysColor(COLOR_HIGHLIGHT)); }

COLORREF CMacProgressCtrl::LightenColor(COLORREF color, int amount) {
  return ShiftColor(color, amount);
}

COLORREF CMacProgressCtrl::DarkenColor(COLORREF color, int amount) {
  return ShiftColor(color, -amount);
}

void CMacProgressCtrl::SetColor(COLORREF base) {
  m_base = base;
  DeriveShades();
  // The constructor gets here too, when there is no window to repaint.
  if (m_hWnd) Invalidate(false);
}

void CMacProgressCtrl::DeriveShades() {
  // Each shade builds on the one before: a part of 20 becomes 50, 80 and 110.
  m_light1 = LightenColor(m_base);
  m_light2 = LightenColor(m_light1);
  m_light3 = LightenColor(m_light2);
  m_dark1 = DarkenColor(m_base);
  m_dark2 = DarkenColor(m_dark1);
  m_darkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
  m_shadow = ::GetSysColor(COLOR_3DSHADOW);
  // Halfway between the two, in int because the difference is usually negative: 160 and 105 give
  // 160 + (-55 >> 1) = 132.
  auto mid = [](int shadow, int dark) {
    return static_cast<BYTE>(shadow + ((dark - shadow) >> 1));
  };
  m_midShadow = RGB(mid(GetRValue(m_shadow), GetRValue(m_darkShadow)),
                    mid(GetGValue(m_shadow), GetGValue(m_darkShadow)),
                    mid(GetBValue(m_shadow), GetBValue(m_darkShadow)));
  auto pen = [](COLORREF c) { return fw::UniquePen(::CreatePen(PS_SOLID, 1, c)); };
  m_penBase = pen(m_base);
  m_penLight1 = pen(m_light1);
  m_penLight2 = pen(m_light2);
  m_penDark1 = pen(m_dark1);
  m_penDark2 = pen(m_dark2);
  m_penDarkShadow = pen(m_darkShadow);
  m_penMidShadow = pen(m_midShadow);
  m_penShadow = pen(m_shadow);
}

void CMacProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE range{};
  Send(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}

void CMacProgressCtrl::Paint(HDC target) {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;

  fw::MemoryDC mem(target);
  fw::UniqueBitmap bitmap(::CreateCompatibleBitmap(target, w, h));
  if (!mem || !bitmap) return;
  fw::SelectGuard selBitmap(mem.get(), bitmap.get());
  ::FillRect(mem.get(), &client, ::GetSysColorBrush(COLOR_BTNFACE));

  int lower = 0, upper = 0;
  GetRange(lower, upper);
  if (upper != lower) {  // an empty range shows no bar
    RECT bar = client;
    // Calculated in double because position times width could overflow an int. The result is cut
    // down: 50 of 0..100 on 200 pixels ends at 100, while 1 of 0..1000 gives 0.2 and no bar.
    bar.right =
        client.left + static_cast<int>(static_cast<double>(GetPos() - lower) * w / (upper - lower));
    if (bar.right > bar.left) {
      // The lightest shade fills the whole bar; the bevel drawn next leaves it visible in the
      // middle.
      fw::UniqueBrush fill(::CreateSolidBrush(m_light3));
      ::FillRect(mem.get(), &bar, fill.get());
      DrawBar(mem.get(), bar);
    }
  }
  ::BitBlt(target, 0, 0, w, h, mem.get(), 0, 0, SRCCOPY);
}

// The bevel: lines include their start point and exclude their end point.
void CMacProgressCtrl::DrawBar(HDC dc, const RECT& bar) {
  const int L = bar.left, T = bar.top, R = bar.right, B = bar.bottom;
  // Puts back the DC's original pen at the end, as a pen still selected could not be deleted when
  // the shades are derived anew.
  fw::SavedDC saved(dc);

  Line(dc, m_penLight1.get(), L + 2, B - 4, R - 2, B - 4);
  Line(dc, m_penLight1.get(), L + 2, T + 2, R - 2, T + 2);
  ::SetPixelV(dc, L + 1, B - 3, m_light1);
  ::SetPixelV(dc, L + 1, T + 1, m_light1);

  Line(dc, m_penLight2.get(), L + 2, B - 5, R - 3, B - 5);
  ::LineTo(dc, R - 3, T + 3);
  ::LineTo(dc, L + 1, T + 3);
  ::SetPixelV(dc, L + 1, B - 4, m_light2);
  ::SetPixelV(dc, L + 1, T + 2, m_light2);

  // Runs up to T without drawing it; the next stroke starts there and fills the corner.
  Line(dc, m_penBase.get(), L, B - 1, L, T);
  ::LineTo(dc, L + 2, T);
  ::SetPixelV(dc, L + 1, B - 2, m_base);
  Line(dc, m_penBase.get(), L + 2, B - 3, R - 2, B - 3);
  Line(dc, m_penBase.get(), L + 2, T + 1, R - 1, T + 1);

  Line(dc, m_penDark1.get(), L + 2, B - 2, R - 2, B - 2);
  ::LineTo(dc, R - 2, T + 1);
  Line(dc, m_penDark1.get(), L + 2, T, R, T);
  ::SetPixelV(dc, L + 1, B - 1, m_dark1);

  Line(dc, m_penDark2.get(), L + 2, B - 1, R - 1, B - 1);
  ::LineTo(dc, R - 1, T);

  // The shadow lies outside the bar, in columns R and R + 1. With a full bar these fall beyond the
  // bitmap and are clipped.
  Line(dc, m_penMidShadow.get(), R, T, R, B);
  Line(dc, m_penShadow.get(), R + 1, T, R + 1, B);
}

bool CMacProgressCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {  // the paint covers the whole control
    result = 1;
    return true;
  }
  return fw::PaintedControl::WindowProc(msg, wp, lp, result);
}
