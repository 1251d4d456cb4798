/*
 * Paints an owner-drawn button from up to four bitmaps and tracks the mouse so that the hover
 * image appears. WindowProc takes the capture and the focus when the pointer enters, and the focus
 * change makes Windows ask for a repaint. That request comes back through OnReflect to DrawItem,
 * which picks an image from the item state. The images must be set before there is anything to
 * paint, and SizeToContent also needs an attached window.
 */
#include "encoder/controls/mybitmapbutton.h"

#include <windowsx.h>

#include "fw/resources.h"

bool CMyBitmapButton::LoadBitmaps(UINT normal, UINT selected, UINT focus, UINT disabled) {
  // An id of 0 gives nullptr without a lookup, which marks the image as not wanted rather than as
  // failed.
  auto load = [](UINT id) { return id ? fw::LoadBitmapRes(id) : nullptr; };
  SetBitmaps(load(normal), load(selected), load(focus), load(disabled));
  // Only images that were asked for count: LoadBitmaps(10, 11) needs normal and selected and
  // ignores the other two. On false, the images that did load stay in place.
  return m_bmpNormal && (!selected || m_bmpSelected) && (!focus || m_bmpFocus) &&
         (!disabled || m_bmpDisabled);
}

void CMyBitmapButton::SetBitmaps(HBITMAP normal, HBITMAP selected, HBITMAP focus,
                                 HBITMAP disabled) {
  m_bmpNormal.reset(normal);
  m_bmpSelected.reset(selected);
  m_bmpFocus.reset(focus);
  m_bmpDisabled.reset(disabled);
}

void CMyBitmapButton::SizeToContent() {
  BITMAP bm{};
  // GetObject fills in the bitmap's real size, so a 75 x 23 image gives a 75 x 23 window. Without
  // a window or a normal image the size stays as it was.
  if (!m_hWnd || !m_bmpNormal || !::GetObject(m_bmpNormal.get(), sizeof bm, &bm)) return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyBitmapButton::OnAttached() {
  // Painted by DrawItem whatever kind of button the template made.
  LONG_PTR style = ::GetWindowLongPtr(m_hWnd, GWL_STYLE);
  // The button kinds are numbers in the low four bits, not separate flags, so the whole field is
  // compared and replaced. Or-ing BS_OWNERDRAW onto another kind could yield a third one.
  if ((style & BS_TYPEMASK) != BS_OWNERDRAW)
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE,
                       (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
  fw::SubclassedControl::OnAttached();
}

bool CMyBitmapButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      // Under capture the pointer can be left of or above the client area. These macros keep the
      // sign, so -1 stays -1 and does not turn into 65535.
      POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT client;
      ::GetClientRect(m_hWnd, &client);
      if (!::PtInRect(&client, pt)) {
        ::ReleaseCapture();
        if (m_hWndPrevFocus) ::SetFocus(m_hWndPrevFocus);
        m_hWndPrevFocus = nullptr;
      } else if (::GetCapture() != m_hWnd) {
        // Capture tells us when the pointer leaves; the focus shows the hover image.
        ::SetCapture(m_hWnd);
        // SetFocus returns the window that had the focus. The capture test above lets this run
        // once per entry; a second run would store the button itself as the window to go back to.
        m_hWndPrevFocus = ::SetFocus(m_hWnd);
      }
      return false;
    }
    case WM_LBUTTONUP:
      // The standard button sends its click from this message, so it must run while the button
      // still holds capture and focus. Returning true then keeps the message from being handled a
      // second time.
      result = DefaultProc(msg, wp, lp);  // the click notification
      ::ReleaseCapture();
      if (m_hWndPrevFocus) ::SetFocus(m_hWndPrevFocus);
      m_hWndPrevFocus = nullptr;
      return true;
    default:
      return false;
  }
}

bool CMyBitmapButton::OnReflect(UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
  if (msg != WM_DRAWITEM) return false;
  DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
  result = TRUE;
  return true;
}

void CMyBitmapButton::DrawItem(const DRAWITEMSTRUCT& dis) {
  HBITMAP bitmap;
  // The first state that is set and has an image wins. A pressed button without a selected image
  // shows its focus image if it has the focus, and the normal image is the last resort.
  if ((dis.itemState & ODS_SELECTED) && m_bmpSelected)
    bitmap = m_bmpSelected.get();
  else if ((dis.itemState & ODS_FOCUS) && m_bmpFocus)
    bitmap = m_bmpFocus.get();
  else if ((dis.itemState & ODS_DISABLED) && m_bmpDisabled)
    bitmap = m_bmpDisabled.get();
  else
    bitmap = m_bmpNormal.get();
  if (!bitmap) return;

  HDC dc = dis.hDC;
  fw::MemoryDC mem(dc);
  if (!mem) return;
  HGDIOBJ old = ::SelectObject(mem.get(), bitmap);
  if (!old || old == HGDI_ERROR) return;
  const RECT& rc = dis.rcItem;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;

  if (m_bTransparent) {
    // Mask: white where the image has the transparent colour.
    fw::UniqueBitmap mask(::CreateBitmap(w, h, 1, 1, nullptr));
    fw::MemoryDC maskDC(dc);
    {
      fw::SelectGuard selectMask(maskDC.get(), mask.get());
      // Copying colour to monochrome turns pixels equal to the source's background colour white
      // and all others black, which is how the mask is made.
      COLORREF oldBk = ::SetBkColor(mem.get(), m_crTransparent);
      ::BitBlt(maskDC.get(), 0, 0, w, h, mem.get(), 0, 0, SRCCOPY);
      ::SetBkColor(mem.get(), oldBk);
      // Black text and white background make the mask expand to plain 0s and 1s. With screen value
      // 5 and image value 3, the first XOR gives 6. Where the mask is white, 6 stays and the last
      // XOR gives 5, the screen again; where it is black, 0 XOR 3 gives 3, the image.
      COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
      oldBk = ::SetBkColor(dc, RGB(255, 255, 255));
      ::BitBlt(dc, rc.left, rc.top, w, h, mem.get(), 0, 0, SRCINVERT);
      ::BitBlt(dc, rc.left, rc.top, w, h, maskDC.get(), 0, 0, SRCAND);
      ::BitBlt(dc, rc.left, rc.top, w, h, mem.get(), 0, 0, SRCINVERT);
      ::SetTextColor(dc, oldText);
      ::SetBkColor(dc, oldBk);
    }
  } else {
    ::BitBlt(dc, rc.left, rc.top, w, h, mem.get(), 0, 0, SRCCOPY);
  }
  ::SelectObject(mem.get(), old);

  if (m_bDrawCaption) {
    fw::tstring text = GetText();
    // DrawText takes a writable rectangle, while rc refers to the const item data.
    RECT r = rc;
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
               DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_RIGHT);
    ::SetBkMode(dc, oldMode);
  }
}
