/*
 * Paints a dialog's background in two layers: first the dialog's colour brush over the whole
 * client area, then, if the derived class has set one, the bitmap in one of three placements.
 * OnMessage takes only WM_ERASEBKGND and hands every other message to fw::Dialog.
 */
#include "encoder/controls/bdialog.h"

CBDialog::CBDialog(UINT templateId, HWND parent) : fw::Dialog(templateId, parent) {}

CBDialog::~CBDialog() = default;

bool CBDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {
    EraseBackground(reinterpret_cast<HDC>(wp));
    // A nonzero result tells Windows that the background has been erased.
    result = TRUE;
    return true;
  }
  return fw::Dialog::OnMessage(msg, wp, lp, result);
}

void CBDialog::EraseBackground(HDC dc) {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // What the dialog manager paints by default: the dialog's colour brush.
  HBRUSH brush = reinterpret_cast<HBRUSH>(::SendMessage(
      m_hWnd, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hWnd)));
  ::FillRect(dc, &client, brush ? brush : ::GetSysColorBrush(COLOR_3DFACE));
  if (!m_bmpBackground) return;

  fw::MemoryDC mem(dc);
  if (!mem) return;
  fw::SelectGuard select(mem.get(), m_bmpBackground.get());
  BITMAP bm{};
  ::GetObject(m_bmpBackground.get(), sizeof bm, &bm);
  const int cx = client.right, cy = client.bottom;
  const int bw = bm.bmWidth, bh = bm.bmHeight;
  // A step of 0 would keep the tiling loops from ever ending.
  if (bw <= 0 || bh <= 0) return;

  switch (m_nBackgroundMode) {
    case kTile:
      for (int y = 0; y < cy; y += bh)
        for (int x = 0; x < cx; x += bw) ::BitBlt(dc, x, y, bw, bh, mem.get(), 0, 0, SRCCOPY);
      break;
    case kCentre: {
      // A bitmap 100 wide in an area 250 wide starts at 75; one wider than the area starts at 0
      // and loses its right part.
      int x = bw < cx ? (cx - bw) / 2 : 0;
      int y = bh < cy ? (cy - bh) / 2 : 0;
      ::BitBlt(dc, x, y, bw, bh, mem.get(), 0, 0, SRCCOPY);
      break;
    }
    case kStretch: {
      int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
      ::StretchBlt(dc, 0, 0, cx, cy, mem.get(), 0, 0, bw, bh, SRCCOPY);
      ::SetStretchBltMode(dc, oldMode);
      break;
    }
    default:
      break;
  }
}
