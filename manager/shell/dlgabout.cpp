#include "manager/shell/dlgabout.h"

#include <algorithm>
#include <utility>

#include "fw/handles.h"
#include "fw/place.h"
#include "fw/resources.h"
#include "manager/res/resource.h"

namespace {
const COLORREF kTransparent = RGB(255, 0, 255);
const POINT kLine1 = {240, 35};
const POINT kLine2 = {170, 70};
const int kMargin = 8;  // kept free at the picture's right edge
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
  fw::tstring line1 = fw::LoadStr(IDS_ABOUT_LINE1), line2 = fw::LoadStr(IDS_ABOUT_LINE2);
  LOGFONT lf = {};
  lf.lfHeight = -::MulDiv(10, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpy(lf.lfFaceName, TEXT("Arial"));
  fw::UniqueFont font(::CreateFontIndirect(&lf));
  // The picture keeps its pixels while a font in points grows with the
  // screen's DPI (a program that is not DPI-aware sees the real DPI on
  // Windows 7 at 125 %): a line that would run past the picture's right
  // edge makes the font smaller, so that both lines stay whole.
  RECT client = {};
  ::GetClientRect(m_hWnd, &client);
  for (int tries = 0; tries < 4; ++tries) {
    int over = 0;  // the widest line's width against its room, in 1/1000
    {
      fw::SelectGuard measure(hdc, font.get());
      for (const auto& [text, at] :
           {std::make_pair(&line1, kLine1), std::make_pair(&line2, kLine2)}) {
        SIZE size = {};
        int room = client.right - at.x - kMargin;
        ::GetTextExtentPoint32(hdc, text->c_str(), static_cast<int>(text->size()), &size);
        if (room > 0 && size.cx > room)
          over = std::max(over, static_cast<int>(1000LL * size.cx / room));
      }
    }
    if (over == 0) break;
    lf.lfHeight = static_cast<LONG>(lf.lfHeight * 1000LL / over);
    font.reset(::CreateFontIndirect(&lf));
  }
  fw::SelectGuard selPen(hdc, pen.get());
  fw::SelectGuard selFont(hdc, font.get());
  int oldMode = ::SetBkMode(hdc, TRANSPARENT);
  ::TextOut(hdc, kLine1.x, kLine1.y, line1.c_str(), static_cast<int>(line1.size()));
  ::TextOut(hdc, kLine2.x, kLine2.y, line2.c_str(), static_cast<int>(line2.size()));
  ::SetBkMode(hdc, oldMode);
}
