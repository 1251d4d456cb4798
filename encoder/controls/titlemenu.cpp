/*
 * Keeps a pop-up menu together with the title, font and colours of its owner-drawn top item.
 * AddMenuTitle stores this object's address in the item, and HandleOwnerMessage uses that address
 * to recognise the title's measure and draw requests. The object must therefore stay alive as long
 * as the menu can be shown.
 */
#include "encoder/controls/titlemenu.h"

namespace {

fw::UniqueFont MakeTitleFont() {
  LOGFONT lf{};
  ::GetObject(::GetStockObject(ANSI_VAR_FONT), sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  return fw::UniqueFont(::CreateFontIndirect(&lf));
}

// One colour channel as GradientFill takes it: 8 bits shifted left by 8.
COLOR16 Channel(BYTE value) { return static_cast<COLOR16>(value << 8); }

}  // namespace

CTitleMenu::CTitleMenu()
    : m_font(MakeTitleFont()),
      m_crStart(::GetSysColor(COLOR_ACTIVECAPTION)),
      m_crEnd(::GetSysColor(COLOR_GRADIENTACTIVECAPTION)),
      m_crText(::GetSysColor(COLOR_CAPTIONTEXT)),
      m_hMsimg(::LoadLibrary(TEXT("msimg32.dll"))) {
  // The function pointer is valid only while m_hMsimg keeps the library loaded, so both live in
  // the same object. If either lookup fails, the flag stays false and DrawItem fills flat.
  if (m_hMsimg) {
    m_pGradientFill = reinterpret_cast<GradientFillFn>(
        reinterpret_cast<void*>(::GetProcAddress(m_hMsimg.get(), "GradientFill")));
    m_bCanDoGradientFill = m_pGradientFill != nullptr;
  }
}

CTitleMenu::~CTitleMenu() = default;

bool CTitleMenu::CreatePopupMenu() {
  Attach(::CreatePopupMenu());
  return static_cast<bool>(m_menu);
}

void CTitleMenu::Attach(HMENU menu) {
  // Attaching the menu already held must do nothing, since a reset would destroy the handle being
  // kept.
  if (menu != m_menu.get()) m_menu.reset(menu);
}

// Needs a menu from CreatePopupMenu or Attach first. A second call inserts another item, and both
// then show the newer title because they share this object.
void CTitleMenu::AddMenuTitle(const fw::tstring& title) {
  m_strTitle = title;
  // The item data finds this object again in the owner's measure and draw messages.
  ::InsertMenu(m_menu.get(), 0, MF_BYPOSITION | MF_OWNERDRAW | MF_DISABLED, 0,
               reinterpret_cast<LPCTSTR>(this));
}

bool CTitleMenu::HandleOwnerMessage(UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
  const ULONG_PTR me = reinterpret_cast<ULONG_PTR>(this);
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    // Other owner-drawn items of the same owner carry different item data. They get false, so
    // several title menus can share one owner window.
    if (!mis || mis->CtlType != ODT_MENU || mis->itemData != me) return false;
    MeasureItem(*mis);
  } else if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    if (!dis || dis->CtlType != ODT_MENU || dis->itemData != me) return false;
    DrawItem(*dis);
  } else {
    return false;
  }
  result = TRUE;
  return true;
}

void CTitleMenu::MeasureItem(MEASUREITEMSTRUCT& mis) {
  fw::WindowDC screen(nullptr);
  fw::SelectGuard font(screen.get(), m_font.get());
  SIZE size{};
  ::GetTextExtentPoint32(screen.get(), m_strTitle.c_str(), static_cast<int>(m_strTitle.size()),
                         &size);
  // Leaves room for the check-mark column that DrawItem skips. Text of 100 x 16 with a 15 pixel
  // check mark gives an item of 125 x 18.
  mis.itemWidth = static_cast<UINT>(size.cx + ::GetSystemMetrics(SM_CXMENUCHECK) + 10);
  mis.itemHeight = static_cast<UINT>(size.cy + 2);
}

void CTitleMenu::DrawItem(const DRAWITEMSTRUCT& dis) {
  HDC dc = dis.hDC;
  RECT rect = dis.rcItem;
  // ExtTextOut with ETO_OPAQUE fills with the background colour, so this is what colours the flat
  // title.
  COLORREF oldBk = ::SetBkColor(dc, m_crStart);

  if (m_bCanDoGradientFill && m_crStart != m_crEnd) {
    --rect.right;
    --rect.bottom;
    TRIVERTEX v[2] = {};
    v[0].x = rect.left;
    v[0].y = rect.top;
    v[0].Red = Channel(GetRValue(m_crStart));
    v[0].Green = Channel(GetGValue(m_crStart));
    v[0].Blue = Channel(GetBValue(m_crStart));
    v[1].x = rect.right;
    v[1].y = rect.bottom;
    v[1].Red = Channel(GetRValue(m_crEnd));
    v[1].Green = Channel(GetGValue(m_crEnd));
    v[1].Blue = Channel(GetBValue(m_crEnd));
    // Indices into v: the upper-left and the lower-right corner. In horizontal mode the colour
    // runs from v[0] at the left to v[1] at the right.
    GRADIENT_RECT gr = {0, 1};
    m_pGradientFill(dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H);
  } else {
    ::ExtTextOut(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  }
  if (m_bDrawEdge) ::DrawEdge(dc, &rect, m_nEdge, BF_RECT);

  int oldMode = ::SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = ::SetTextColor(dc, m_crText);
  {
    fw::SelectGuard font(dc, m_font.get());
    // Starts the text past the check-mark column, within the width that MeasureItem reserved.
    rect.left += ::GetSystemMetrics(SM_CXMENUCHECK) + 8;
    ::DrawText(dc, m_strTitle.c_str(), static_cast<int>(m_strTitle.size()), &rect,
               DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  ::SetBkMode(dc, oldMode);
  ::SetBkColor(dc, oldBk);
  ::SetTextColor(dc, oldText);
}
