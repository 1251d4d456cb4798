/*
 * Draws a button in owner-draw style and keeps the hover, press, check and default states that
 * decide its look. OnAttached must run first: it reads the button kind from the template style and
 * then replaces it with the owner-draw kind. From then on WindowProc tracks hover, checks and the
 * default state, while OnReflect handles the draw request, the background brush and the click.
 * DrawItem turns the item state into member flags, then paints face, frame, picture, caption and
 * focus rectangle in that order, with the later steps reading those flags. Pictures are stored
 * beforehand as a blackened bitmap plus a mask.
 */
#include "manager/controls/btnst.h"

#include <utility>

#include "fw/resources.h"

namespace {

constexpr UINT kKindMask = 0x1F;  // the low five style bits: the button kind

// A one-pixel frame: `topLeft` along the top and left edges, `bottomRight`
// along the bottom and right edges.
void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // ExtTextOut with ETO_OPAQUE and no text fills the rectangle with the background colour, so no
  // brush has to be created. It changes the DC's background colour, which is why the old one is
  // put back at the end.
  auto fill = [dc](int l, int t, int w, int h, COLORREF c) {
    ::SetBkColor(dc, c);
    RECT part = {l, t, l + w, t + h};
    ::ExtTextOut(dc, 0, 0, ETO_OPAQUE, &part, nullptr, 0, nullptr);
  };
  int w = r.right - r.left, h = r.bottom - r.top;
  COLORREF old = ::GetBkColor(dc);
  // The top and left strips stop one pixel short, so the top-right and bottom-left corners take
  // the `bottomRight` colour. In a 10 by 5 rectangle at 0,0 the top strip covers x 0 to 8, and the
  // right strip owns x 9 on rows 0 to 4.
  fill(r.left, r.top, w - 1, 1, topLeft);
  fill(r.left, r.top, 1, h - 1, topLeft);
  fill(r.right - 1, r.top, 1, h, bottomRight);
  fill(r.left, r.bottom - 1, w, 1, bottomRight);
  ::SetBkColor(dc, old);
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  // A handle that cannot be read gives 0 by 0, which StoreImage turns into BTNST_INVALIDRESOURCE.
  if (!::GetObject(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

}  // namespace

CBtnST::CBtnST() { SetDefaultColors(false); }

CBtnST::~CBtnST() = default;

// Overwrites the six state colours, including those set through SetColor. WM_SYSCOLORCHANGE also
// comes here, so custom colours have to be set again after a system colour change.
void CBtnST::SetDefaultColors(bool repaint) {
  m_colors[BTNST_COLOR_BK_IN] = ::GetSysColor(COLOR_BTNFACE);
  m_colors[BTNST_COLOR_FG_IN] = ::GetSysColor(COLOR_BTNTEXT);
  m_colors[BTNST_COLOR_BK_OUT] = ::GetSysColor(COLOR_BTNFACE);
  m_colors[BTNST_COLOR_FG_OUT] = ::GetSysColor(COLOR_BTNTEXT);
  m_colors[BTNST_COLOR_BK_FOCUS] = ::GetSysColor(COLOR_BTNFACE);
  m_colors[BTNST_COLOR_FG_FOCUS] = ::GetSysColor(COLOR_BTNTEXT);
  if (repaint) Repaint();
}

void CBtnST::SetColor(ColorIndex index, COLORREF color, bool repaint) {
  if (index < 0 || index >= BTNST_MAX_COLORS) return;
  m_colors[index] = color;
  if (repaint) Repaint();
}

void CBtnST::SetGreyDisabled(bool on, bool repaint) {
  m_greyDisabled = on;
  if (repaint) Repaint();
}

void CBtnST::SetFlatBorder(bool on, bool repaint) {
  m_flatBorder = on;
  if (repaint) Repaint();
}

void CBtnST::SetFlatFocusRect(bool on, bool repaint) {
  m_flatFocusRect = on;
  if (repaint) Repaint();
}

void CBtnST::SetChecked(int value, bool repaint) {
  // The mode is known from OnAttached on; before that m_checkBox is false and the call changes
  // nothing.
  if (!m_checkBox) return;
  m_checked = value != 0;
  if (repaint) Repaint();
}

// The size comes from the in picture, so load the pictures and attach the button before calling
// this. Without a window just the margins are cleared.
void CBtnST::FitToImage() {
  m_marginX = 0;
  m_marginY = 0;
  if (!m_hWnd) return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_images[0].width, m_images[0].height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Repaint();
}

// --- images -----------------------------------------------------------------

void CBtnST::FreeImages() {
  for (Image& image : m_images) image = Image();
}

DWORD CBtnST::LoadImagePair(UINT inId, COLORREF inTransparent, UINT outId,
                            COLORREF outTransparent) {
  fw::UniqueBitmap in(fw::LoadBitmapRes(inId));
  fw::UniqueBitmap out;
  if (outId != 0) out.reset(fw::LoadBitmapRes(outId));
  // An empty `out` is an error only if one was asked for. On failure the pictures already held are
  // dropped too, so the button never shows a mix of old and new.
  if (!in || (outId != 0 && !out)) {
    FreeImages();
    return BTNST_INVALIDRESOURCE;
  }
  return SetImagePair(std::move(in), inTransparent, std::move(out), outTransparent);
}

// All or nothing: the out picture is stored only after the in picture succeeded, and a failure of
// either empties both slots. An empty `in` is no error, but DrawItem then paints no picture, even
// if `out` was given.
DWORD CBtnST::SetImagePair(fw::UniqueBitmap in, COLORREF inTransparent, fw::UniqueBitmap out,
                           COLORREF outTransparent) {
  FreeImages();
  DWORD rc = BTNST_OK;
  if (in) rc = StoreImage(m_images[0], std::move(in), inTransparent);
  if (rc == BTNST_OK && out) rc = StoreImage(m_images[1], std::move(out), outTransparent);
  if (rc != BTNST_OK) FreeImages();
  Repaint();
  return rc;
}

// Builds the picture's mask (1 where it has the transparent colour) and turns
// those pixels black, so that AND with the mask and then OR with the picture
// leave the background visible there.
DWORD CBtnST::StoreImage(Image& image, fw::UniqueBitmap bitmap, COLORREF transparent) {
  SIZE size = BitmapSize(bitmap.get());
  if (size.cx <= 0 || size.cy <= 0) return BTNST_INVALIDRESOURCE;
  // One bit per pixel: a blit from a colour DC to a monochrome one writes 1 where the source pixel
  // equals the source DC's background colour and 0 elsewhere. That is why the transparent colour
  // is set as background before the first BitBlt.
  fw::UniqueBitmap mask(::CreateBitmap(size.cx, size.cy, 1, 1, nullptr));
  fw::MemoryDC picture(nullptr), maskDc(nullptr);
  if (!mask || !picture || !maskDc) return BTNST_FAILEDMASK;
  {
    // The guards end with this block, so both bitmaps are out of the memory DCs before they are
    // moved into the image. GDI lets a bitmap be selected into one DC at a time, and painting
    // selects them again.
    fw::SelectGuard selPicture(picture.get(), bitmap.get());
    fw::SelectGuard selMask(maskDc.get(), mask.get());
    ::SetBkColor(picture.get(), transparent);
    if (!::BitBlt(maskDc.get(), 0, 0, size.cx, size.cy, picture.get(), 0, 0, SRCCOPY))
      return BTNST_FAILEDMASK;
    // Mask 1 -> black (clears), 0 -> white (keeps).
    ::SetBkColor(picture.get(), RGB(0, 0, 0));
    ::SetTextColor(picture.get(), RGB(255, 255, 255));
    // Going from monochrome to colour, 1 becomes the background colour and 0 the text colour of
    // the target. A transparent pixel is ANDed with black and becomes 0; another pixel is ANDed
    // with white and stays as it is.
    if (!::BitBlt(picture.get(), 0, 0, size.cx, size.cy, maskDc.get(), 0, 0, SRCAND))
      return BTNST_FAILEDMASK;
  }
  // The image is filled in after the last step that can fail, so an error leaves it untouched.
  image.bitmap = std::move(bitmap);
  image.mask = std::move(mask);
  image.width = size.cx;
  image.height = size.cy;
  image.transparent = transparent;
  return BTNST_OK;
}

const CBtnST::Image* CBtnST::ChooseImage() const {
  // In check-box mode hovering does not change the picture, since it would look like a change of
  // the check state. m_pressed already includes the checked state there, as set by DrawItem.
  bool in = m_checkBox ? m_pressed : (m_pressed || m_hot);
  if (in) return &m_images[0];
  return m_images[1].bitmap ? &m_images[1] : &m_images[0];
}

// --- attaching and messages -------------------------------------------------

void CBtnST::OnAttached() {
  fw::SubclassedControl::OnAttached();
  if (!m_hWnd) return;
  LONG_PTR style = ::GetWindowLongPtr(m_hWnd, GWL_STYLE);
  m_kind = static_cast<UINT>(style) & kKindMask;
  // This tests a bit, not equality: BS_AUTOCHECKBOX (3) passes as well as BS_CHECKBOX (2), while
  // BS_PUSHBUTTON (0) and BS_DEFPUSHBUTTON (1) do not.
  m_checkBox = (m_kind & BS_CHECKBOX) != 0;
  // The owner-draw kind below takes the place of the default-button kind, so the fact is kept in
  // m_default for WM_GETDLGCODE.
  if (m_kind == BS_DEFPUSHBUTTON) {
    m_default = true;
    m_kind = BS_PUSHBUTTON;
  }
  // The kind is a number in the low five bits, not a set of flags, so the old value must be
  // cleared before BS_OWNERDRAW is put in.
  style = (style & ~static_cast<LONG_PTR>(kKindMask)) | BS_OWNERDRAW;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, style);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBtnST::EndHover() {
  if (!m_hot) return;
  m_hot = false;
  Repaint();
}

// Returning true means the message is dealt with and `result` holds the answer; false leaves it to
// the default handling.
bool CBtnST::WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_LBUTTONDBLCLK:
      // A double click counts as a second click.
      result = DefaultProc(WM_LBUTTONDOWN, wp, lp);
      return true;

    case WM_MOUSEMOVE: {
      result = DefaultProc(msg, wp, lp);
      // A pointer dragged in with the left button already down does not light the button up. If
      // the button was hot before the press, tracking goes on.
      if ((wp & MK_LBUTTON) && !m_hot) return true;
      if (!m_flat) return true;
      if (!m_trackInactive && ::GetActiveWindow() == nullptr) return true;
      // The casts to short keep the sign: while the button has the mouse captured, the pointer may
      // be left of or above it, and a low word of 0xFFFB must be read as -5.
      POINT pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      ::ClientToScreen(m_hWnd, &pt);
      // With the mouse captured, moves arrive even from outside the button, so the window under
      // the pointer decides whether the hover goes on.
      if (::WindowFromPoint(pt) == m_hWnd) {
        if (!m_hot) {
          m_hot = true;
          Repaint();
          // A TME_LEAVE request is used up by the WM_MOUSELEAVE it produces, so it is made anew at
          // the start of each hover.
          TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
          ::TrackMouseEvent(&tme);
        }
      } else {
        EndHover();
      }
      return true;
    }

    case WM_MOUSELEAVE:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      result = DefaultProc(msg, wp, lp);
      EndHover();
      return true;

    case WM_ACTIVATE:
      result = DefaultProc(msg, wp, lp);
      if (LOWORD(wp) == WA_INACTIVE) EndHover();
      return true;

    case WM_ENABLE:
      result = DefaultProc(msg, wp, lp);
      if (!wp) {
        // Moves the focus off a button being disabled, to the next tab stop, or to the parent when
        // there is none or the search comes back to this button.
        HWND parent = ::GetParent(m_hWnd);
        if (parent) {
          HWND next = ::GetNextDlgTabItem(parent, m_hWnd, FALSE);
          ::SetFocus(next && next != m_hWnd ? next : parent);
        }
        EndHover();
      }
      return true;

    case WM_SYSCOLORCHANGE:
      result = DefaultProc(msg, wp, lp);
      SetDefaultColors(true);
      return true;

    case WM_GETDLGCODE:
      // The dialog manager asks this to find the default button. The window style no longer tells,
      // so the answer comes from m_default.
      result = DefaultProc(msg, wp, lp) | (m_default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      return true;

    case BM_SETSTYLE: {
      // The dialog manager sends this message as the default button changes. Passed on as it is,
      // it would end owner drawing, so the kind is noted in m_default and replaced: a wp kind of 1
      // sets m_default and goes on as BS_OWNERDRAW.
      UINT kind = static_cast<UINT>(wp) & kKindMask;
      if (kind == BS_DEFPUSHBUTTON)
        m_default = true;
      else if (kind == BS_PUSHBUTTON)
        m_default = false;
      result = DefaultProc(msg, (wp & ~static_cast<WPARAM>(kKindMask)) | BS_OWNERDRAW, lp);
      return true;
    }

    case BM_SETCHECK:
      if (!m_checkBox) return false;
      // There are two states here: an indeterminate check is stored as checked, and BM_GETCHECK
      // reports it as BST_CHECKED.
      m_checked = wp == BST_CHECKED || wp == BST_INDETERMINATE;
      Repaint();
      result = 0;
      return true;

    case BM_GETCHECK:
      if (!m_checkBox) return false;
      result = m_checked ? BST_CHECKED : BST_UNCHECKED;
      return true;

    default:
      return false;
  }
}

bool CBtnST::OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_DRAWITEM:
      DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      result = TRUE;
      return true;
    case WM_CTLCOLORBTN:
      // A hollow brush paints nothing; the background is left to PaintFace.
      result = reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
      return true;
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        ::SetFocus(m_hWnd);
        // An owner-drawn button does not toggle itself. The state flips before the parent gets the
        // click, so a handler that calls IsChecked sees the new value.
        if (m_checkBox) {
          m_checked = !m_checked;
          Repaint();
        }
      }
      return false;  // the parent receives the click as well
    default:
      return false;
  }
}

// --- painting ---------------------------------------------------------------

void CBtnST::DrawItem(const DRAWITEMSTRUCT& dis) {
  HDC dc = dis.hDC;
  fw::SavedDC saved(dc);
  bool selected = (dis.itemState & ODS_SELECTED) != 0;
  // Set before the painting steps, which read these flags. A checked box counts as pressed even
  // with the mouse button up, which gives it the in picture, the in colours and the sunken frame.
  m_pressed = m_checkBox ? (selected || m_checked) : selected;
  m_focused = (dis.itemState & ODS_FOCUS) != 0;
  m_disabled = (dis.itemState & ODS_DISABLED) != 0;
  ::SetBkMode(dc, TRANSPARENT);

  RECT item = dis.rcItem;
  PaintFace(dc, item);
  PaintFrame(dc, item);

  fw::tstring text = GetText();
  // PaintBitmap moves the left edge of this copy past the picture, so the caption is centred in
  // what remains.
  RECT textArea = item;
  if (m_images[0].bitmap) {
    ::SetBkColor(dc, RGB(255, 255, 255));
    PaintBitmap(dc, !text.empty(), item, textArea);
  }
  if (!text.empty()) PaintCaption(dc, text, textArea);

  if (m_focused && m_flat && m_flatFocusRect) {
    RECT focus = item;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(dc, &focus);
  }
}

void CBtnST::PaintFace(HDC dc, const RECT& item) {
  // Hot or pressed wins over focused, and focused over normal. PaintCaption picks its text colour
  // in the same order; keep the two in step.
  COLORREF color = (m_hot || m_pressed) ? m_colors[BTNST_COLOR_BK_IN]
                   : m_focused          ? m_colors[BTNST_COLOR_BK_FOCUS]
                                        : m_colors[BTNST_COLOR_BK_OUT];
  fw::UniqueBrush brush(::CreateSolidBrush(color));
  ::FillRect(dc, &item, brush.get());
}

void CBtnST::PaintFrame(HDC dc, const RECT& item) {
  if (!m_flat || !m_flatBorder) return;
  COLORREF light = ::GetSysColor(COLOR_BTNHILIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
  // Dark top and left edges look sunken, light ones raised. A button neither pressed nor hot gets
  // no frame.
  if (m_pressed)
    Draw3dRect(dc, item, shadow, light);
  else if (m_hot)
    Draw3dRect(dc, item, light, shadow);
}

void CBtnST::PaintBitmap(HDC dc, bool hasText, const RECT& item, RECT& textArea) {
  const Image* image = ChooseImage();
  if (!image || !image->bitmap) return;
  int w = image->width, h = image->height;
  int itemW = item.right - item.left, itemH = item.bottom - item.top;
  int x, y = item.top + (itemH - h) / 2;
  // Beside a caption the picture sits at the left margin: with a margin of 3 and a width of 16 the
  // text area starts 19 pixels further right. Without a caption it is centred.
  if (hasText) {
    x = item.left + m_marginX;
    textArea.left += w + m_marginX;
  } else {
    x = item.left + (itemW - w) / 2;
  }
  // A check box stays pressed as long as it is checked, so its picture is not shifted.
  if (m_pressed && !m_checkBox) {
    x += m_pressShift.x;
    y += m_pressShift.y;
  }

  fw::MemoryDC picture(dc), mask(dc);
  if (!picture || !mask) return;
  fw::SelectGuard selPicture(picture.get(), image->bitmap.get());
  fw::SelectGuard selMask(mask.get(), image->mask.get());

  // The mask's 1 bits become white and its 0 bits black, so the AND keeps the face where the
  // picture is transparent and blacks out the rest. The OR then adds the picture, whose
  // transparent pixels are black and change nothing.
  if (!m_disabled || !m_greyDisabled) {
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::BitBlt(dc, x, y, w, h, mask.get(), 0, 0, SRCAND);
    ::BitBlt(dc, x, y, w, h, picture.get(), 0, 0, SRCPAINT);
    return;
  }

  // Disabled: the same masked picture on white, drawn embossed.
  fw::UniqueBitmap grey(::CreateCompatibleBitmap(dc, w, h));
  fw::MemoryDC work(dc);
  if (!grey || !work) return;
  {
    // This scope takes the bitmap out of the work DC before DrawState gets it, as a bitmap
    // selected into another DC cannot be drawn.
    fw::SelectGuard selWork(work.get(), grey.get());
    RECT all = {0, 0, w, h};
    ::FillRect(work.get(), &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetBkColor(work.get(), RGB(255, 255, 255));
    ::SetTextColor(work.get(), RGB(0, 0, 0));
    ::BitBlt(work.get(), 0, 0, w, h, mask.get(), 0, 0, SRCAND);
    ::BitBlt(work.get(), 0, 0, w, h, picture.get(), 0, 0, SRCPAINT);
    // Transparent pixels are black in the picture: make them white again.
    ::BitBlt(work.get(), 0, 0, w, h, mask.get(), 0, 0, SRCPAINT);
  }
  ::DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(grey.get()), 0, x, y, w, h,
              DST_BITMAP | DSS_DISABLED);
}

void CBtnST::PaintCaption(HDC dc, const fw::tstring& text, RECT& textArea) {
  if (m_pressed && !m_checkBox) ::OffsetRect(&textArea, m_pressShift.x, m_pressShift.y);
  // DrawText centres vertically for single lines only, so the wrapped text is measured first and
  // its rectangle moved to the middle. A 40 by 16 text in a 60 by 30 area at 0,0 lands at 10,7.
  RECT measured = textArea;
  ::DrawText(dc, text.c_str(), -1, &measured, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  ::OffsetRect(
      &measured,
      textArea.left + ((textArea.right - textArea.left) - (measured.right - measured.left)) / 2 -
          measured.left,
      textArea.top + ((textArea.bottom - textArea.top) - (measured.bottom - measured.top)) / 2 -
          measured.top);
  // The highlight copy, one pixel down and right, must be drawn first so that the shadow copy lies
  // on top and the text looks engraved. The state colours are not used here.
  if (m_disabled) {
    ::OffsetRect(&measured, 1, 1);
    ::SetTextColor(dc, ::GetSysColor(COLOR_3DHILIGHT));
    ::DrawText(dc, text.c_str(), -1, &measured, DT_WORDBREAK | DT_CENTER);
    ::OffsetRect(&measured, -1, -1);
    ::SetTextColor(dc, ::GetSysColor(COLOR_3DSHADOW));
    ::DrawText(dc, text.c_str(), -1, &measured, DT_WORDBREAK | DT_CENTER);
    return;
  }
  int fg, bk;
  if (m_hot || m_pressed) {
    fg = BTNST_COLOR_FG_IN;
    bk = BTNST_COLOR_BK_IN;
  } else if (m_focused) {
    fg = BTNST_COLOR_FG_FOCUS;
    bk = BTNST_COLOR_BK_FOCUS;
  } else {
    fg = BTNST_COLOR_FG_OUT;
    bk = BTNST_COLOR_BK_OUT;
  }
  ::SetTextColor(dc, m_colors[fg]);
  ::SetBkColor(dc, m_colors[bk]);
  ::DrawText(dc, text.c_str(), -1, &measured, DT_WORDBREAK | DT_CENTER);
}
