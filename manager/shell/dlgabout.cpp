#include "manager/shell/dlgabout.h"

#include "fw/handles.h"
#include "fw/place.h"
#include "fw/resources.h"
#include "manager/res/resource.h"

namespace {
const COLORREF kTransparent = RGB(255, 0, 255);
const POINT kLine1 = {240, 35};
const POINT kLine2 = {170, 70};
}  // namespace

CDlgAbout::CDlgAbout(HWND parent) : CBitmapDialog(IDD_ABOUTBOX, parent) {}

BOOL CDlgAbout::OnInitDialog() {
  CBitmapDialog::OnInitDialog();
  LoadBitmap(IDB_ABOUT);
  BITMAP bm = {};
  if (GetBitmap()) ::GetObject(GetBitmap(), sizeof bm, &bm);
  // The shape is built for the window at the screen's origin; it stays with
  // the window when it is centred afterwards.
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight,
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  SetShapedWindow(true);
  SetTransparentStatics(true);
  SetTransparentColor(kTransparent);
  SetDragAnywhere(false);

  fw::CenterOnScreen(m_hWnd);
  return TRUE;
}

bool CDlgAbout::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      result = 0;
      return true;
    case WM_LBUTTONDOWN:
      CBitmapDialog::OnMessage(msg, wp, lp, result);
      EndDialog(0);
      result = 0;
      return true;
    default:
      return CBitmapDialog::OnMessage(msg, wp, lp, result);
  }
}

void CDlgAbout::OnPaint() {
  fw::PaintDC dc(m_hWnd);  // the picture itself is drawn when the background is erased
  HDC hdc = dc.get();
  fw::UniquePen pen(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  LOGFONT lf = {};
  lf.lfHeight = -::MulDiv(10, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpy(lf.lfFaceName, TEXT("Arial"));
  fw::UniqueFont font(::CreateFontIndirect(&lf));
  fw::SelectGuard selPen(hdc, pen.get());
  fw::SelectGuard selFont(hdc, font.get());
  int oldMode = ::SetBkMode(hdc, TRANSPARENT);
  fw::tstring line1 = fw::LoadStr(IDS_ABOUT_LINE1), line2 = fw::LoadStr(IDS_ABOUT_LINE2);
  ::TextOut(hdc, kLine1.x, kLine1.y, line1.c_str(), static_cast<int>(line1.size()));
  ::TextOut(hdc, kLine2.x, kLine2.y, line2.c_str(), static_cast<int>(line2.size()));
  ::SetBkMode(hdc, oldMode);
}
