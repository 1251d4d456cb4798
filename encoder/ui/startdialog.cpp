/*
 * Shows a splash bitmap as a borderless-looking shape that fades in and closes by itself.
 * OnInitDialog loads the bitmap, takes the window's size from it, centres and shapes the window,
 * then starts a timer. Each tick goes through OnMessage to OnTick, which raises the opacity and
 * finally ends the dialog with IDOK.
 */
#include "encoder/ui/startdialog.h"

#include "encoder/ui/skins.h"
#include "encoder/res/resource.h"
#include "fw/resources.h"

namespace {
const COLORREF kMagenta = RGB(255, 0, 255);
const UINT_PTR kFadeTimer = 1;
}  // namespace

StartDialog::StartDialog(HWND parent) : fw::Dialog(IDD_START, parent) {}

BOOL StartDialog::OnInitDialog() {
  m_bitmap.reset(fw::LoadBitmapRes(IDB_SPLASH));
  BITMAP bm{};
  if (m_bitmap) ::GetObjectW(m_bitmap.get(), sizeof bm, &bm);
  // Without a bitmap the size is 0x0 and painting is skipped, but the timer still closes the
  // dialog.
  m_size = {bm.bmWidth, bm.bmHeight};

  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE,
                      ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(m_hWnd, kMagenta, 0, LWA_COLORKEY);

  ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_size.cx, m_size.cy, SWP_NOZORDER);
  RECT work;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - m_size.cx) / 2,
                 work.top + (work.bottom - work.top - m_size.cy) / 2, 0, 0,
                 SWP_NOZORDER | SWP_NOSIZE);

  if (HRGN region = m_bitmap ? CreateBitmapRegion(m_bitmap.get()) : nullptr)
    ::SetWindowRgn(m_hWnd, region, TRUE);  // the window owns it now
  SetTimer(kFadeTimer, 50);
  return TRUE;
}

void StartDialog::OnTick() {
  // Counted from 0, tick 31 comes after about 31 x 50 ms, or 1.55 seconds.
  if (++m_nTicks == 31) {
    KillTimer(kFadeTimer);
    EndDialog(IDOK);
    return;
  }
  // The cap keeps the sum within a BYTE: 250 is cut to 240 and becomes 250 again instead of
  // wrapping.
  if (m_nAlpha > 240) m_nAlpha = 240;
  m_nAlpha = static_cast<BYTE>(m_nAlpha + 10);
  ::SetLayeredWindowAttributes(m_hWnd, kMagenta, m_nAlpha, LWA_COLORKEY | LWA_ALPHA);
}

bool StartDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_TIMER:
      if (wp == kFadeTimer) OnTick();
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      if (m_bitmap) {
        fw::MemoryDC mem(dc);
        fw::SelectGuard select(mem.get(), m_bitmap.get());
        ::BitBlt(dc, 0, 0, m_size.cx, m_size.cy, mem.get(), 0, 0, SRCCOPY);
      }
      ::EndPaint(m_hWnd, &ps);
      return true;
    }
    case WM_ERASEBKGND:
      // Claims the erase, since WM_PAINT covers the window with the bitmap.
      result = 1;
      return true;
    default:
      return fw::Dialog::OnMessage(msg, wp, lp, result);
  }
}
