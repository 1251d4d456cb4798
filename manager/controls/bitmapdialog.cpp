/*
 * Two ways of showing a bitmap. The dialog half paints a bitmap as its background and can cut its
 * window to the bitmap's opaque pixels; changes to bitmap, colour or shaping all end in
 * UpdateShape. The preview half keeps its own copies of a DIB header and pixel block, which arrive
 * by separate calls, and Paint checks that the two fit together before it draws. Large pictures
 * are first thinned out by SampleShown, so GDI converts only what is needed.
 */
#include "manager/controls/bitmapdialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fw/resources.h"

// --- CBitmapDialog ------------------------------------------------------------

CBitmapDialog::CBitmapDialog(UINT templateId, HWND parent)
    : fw::Dialog(templateId, parent),
      m_hollowBrush(static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH))) {}

CBitmapDialog::CBitmapDialog(UINT templateId, HWND parent, const TCHAR* bitmapName)
    : CBitmapDialog(templateId, parent) {
  LoadBitmap(bitmapName);
}

CBitmapDialog::CBitmapDialog(UINT templateId, HWND parent, UINT bitmapId)
    : CBitmapDialog(templateId, parent) {
  LoadBitmap(bitmapId);
}

CBitmapDialog::CBitmapDialog(UINT templateId, HWND parent, HBITMAP bitmap)
    : CBitmapDialog(templateId, parent) {
  SetBitmap(bitmap);
}

// Deletes only a bitmap this object loaded; one given through SetBitmap stays the caller's.
CBitmapDialog::~CBitmapDialog() { FreeBitmap(); }

void CBitmapDialog::FreeBitmap() {
  if (m_bitmap && m_ownsBitmap) ::DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_ownsBitmap = false;
  m_hasBitmap = false;
}

// Takes ownership of a freshly loaded bitmap. The callers have already run FreeBitmap, so a null
// handle leaves the dialog without a bitmap, and the shape is still updated to drop the old
// outline.
bool CBitmapDialog::TakeLoaded(HBITMAP bitmap) {
  if (!bitmap) {
    UpdateShape();
    return false;
  }
  m_bitmap = bitmap;
  m_ownsBitmap = true;
  m_hasBitmap = true;
  UpdateShape();
  return true;
}

bool CBitmapDialog::LoadBitmap(const TCHAR* resourceName) {
  FreeBitmap();
  return TakeLoaded(static_cast<HBITMAP>(
      ::LoadImage(fw::ResourceModule(), resourceName, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
}

bool CBitmapDialog::LoadBitmap(UINT resourceId) {
  FreeBitmap();
  return TakeLoaded(fw::LoadBitmapRes(resourceId));
}

bool CBitmapDialog::LoadBitmapFile(const TCHAR* path) {
  FreeBitmap();
  fw::UniqueBitmap loaded(
      static_cast<HBITMAP>(::LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)));
  BITMAP bm{};
  if (!loaded || !::GetObject(loaded.get(), sizeof bm, &bm)) return TakeLoaded(nullptr);
  // An own copy of the same size; the loaded handle is released here.
  fw::WindowDC screen(nullptr);
  fw::UniqueBitmap copy(::CreateCompatibleBitmap(screen.get(), bm.bmWidth, bm.bmHeight));
  fw::MemoryDC from(screen.get()), to(screen.get());
  if (!copy || !from || !to) return TakeLoaded(nullptr);
  {
    // The inner scope ends both selections before the copy is handed on, since a bitmap can be
    // selected into only one DC at a time.
    fw::SelectGuard selFrom(from.get(), loaded.get());
    fw::SelectGuard selTo(to.get(), copy.get());
    ::BitBlt(to.get(), 0, 0, bm.bmWidth, bm.bmHeight, from.get(), 0, 0, SRCCOPY);
  }
  return TakeLoaded(copy.release());
}

// Borrows the handle: FreeBitmap has cleared the ownership flag and it stays clear. The caller
// must keep the bitmap alive while the dialog uses it. Null removes the background.
void CBitmapDialog::SetBitmap(HBITMAP bitmap) {
  FreeBitmap();
  m_bitmap = bitmap;
  m_hasBitmap = bitmap != nullptr;
  UpdateShape();
}

void CBitmapDialog::SetShapedWindow(bool on) {
  m_shaped = on;
  UpdateShape();
}

void CBitmapDialog::SetTransparentColor(COLORREF color) {
  m_transparentColor = color;
  UpdateShape();
}

BOOL CBitmapDialog::OnInitDialog() {
  // Settings made before the window existed returned early from UpdateShape; this applies them.
  UpdateShape();
  return TRUE;
}

// The window region: the frame, plus each horizontal run of bitmap pixels that
// are not of the transparent colour. Built relative to the window's top-left
// corner, so it fits wherever the window is.
void CBitmapDialog::UpdateShape() {
  if (!m_hWnd) return;
  RECT wr, cr;
  ::GetWindowRect(m_hWnd, &wr);
  ::GetClientRect(m_hWnd, &cr);
  POINT clientOrigin = {0, 0};
  ::ClientToScreen(m_hWnd, &clientOrigin);
  // Window regions count from the window's corner, bitmap pixels from the client area's; these
  // offsets convert between them.
  const int ox = clientOrigin.x - wr.left, oy = clientOrigin.y - wr.top;  // client in window
  const int ww = wr.right - wr.left, wh = wr.bottom - wr.top;

  fw::UniqueRgn region(::CreateRectRgn(0, 0, ww, wh));
  if (m_shaped && m_hasBitmap && region) {
    // Takes the whole client area out, so that only the runs added below come back. Client parts
    // beyond the bitmap stay cut away.
    fw::UniqueRgn client(::CreateRectRgn(ox, oy, ox + cr.right, oy + cr.bottom));
    ::CombineRgn(region.get(), region.get(), client.get(), RGN_DIFF);  // the frame

    BITMAP bm{};
    ::GetObject(m_bitmap, sizeof bm, &bm);
    const int rows = std::min<int>(bm.bmHeight, cr.bottom);
    const int cols = std::min<int>(bm.bmWidth, cr.right);
    fw::MemoryDC mem(nullptr);
    fw::SelectGuard sel(mem.get(), m_bitmap);
    for (int y = 0; y < rows; ++y) {
      // Each pass skips transparent pixels, then measures an opaque run. In a row of six with
      // pixels 0, 1 and 4 transparent, the runs are 2 to 4 and 5 to 6, ends excluded. A row ending
      // in transparent pixels leaves x equal to start and adds nothing.
      int x = 0;
      while (x < cols) {
        while (x < cols && ::GetPixel(mem.get(), x, y) == m_transparentColor) ++x;
        int start = x;
        while (x < cols && ::GetPixel(mem.get(), x, y) != m_transparentColor) ++x;
        if (x > start) {
          fw::UniqueRgn run(::CreateRectRgn(ox + start, oy + y, ox + x, oy + y + 1));
          ::CombineRgn(region.get(), region.get(), run.get(), RGN_OR);
        }
      }
    }
  }
  // The window owns the region from here on.
  if (region && ::SetWindowRgn(m_hWnd, region.get(), TRUE)) region.release();
}

bool CBitmapDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The base class goes first; what it handles never reaches the cases below.
  if (fw::Dialog::OnMessage(msg, wp, lp, result)) return true;
  switch (msg) {
    case WM_ERASEBKGND: {
      if (!m_hasBitmap) return false;
      HDC dc = reinterpret_cast<HDC>(wp);
      BITMAP bm{};
      ::GetObject(m_bitmap, sizeof bm, &bm);
      fw::MemoryDC mem(dc);
      fw::SelectGuard sel(mem.get(), m_bitmap);
      ::BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0, SRCCOPY);
      // Nonzero tells Windows the background is done, so the default erase does not paint over the
      // bitmap.
      result = TRUE;
      return true;
    }
    case WM_LBUTTONDOWN:
      if (m_dragAnywhere) {
        // The coordinates are signed 16-bit values: 0xFFFE means -2, which LOWORD alone would give
        // as 65534. The posted caption click lets Windows move the window as if dragged by its
        // title bar.
        POINT pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ::ClientToScreen(m_hWnd, &pt);
        ::PostMessage(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
      }
      return false;
    case WM_CTLCOLORSTATIC: {
      if (!m_transparentStatics) return false;
      TCHAR cls[32] = {};
      ::GetClassName(reinterpret_cast<HWND>(lp), cls, static_cast<int>(sizeof cls / sizeof cls[0]));
      // Trackbars send this message as well; they keep their default background.
      if (::lstrcmpi(cls, TRACKBAR_CLASS) == 0) return false;
      ::SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      // A hollow brush paints nothing, so the dialog's bitmap shows behind the text. It is a stock
      // object and needs no deletion.
      result = reinterpret_cast<LRESULT>(m_hollowBrush);
      return true;
    }
    default:
      return false;
  }
}

// --- CDibPreview ----------------------------------------------------------------

CDibPreview::CDibPreview() = default;

// Bytes the header's picture reads from the pixel block: rows padded to four
// bytes for uncompressed pictures, the announced size for compressed ones.
size_t CDibPreview::NeededBytes(const BITMAPINFOHEADER& h) {
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return h.biSizeImage;
  // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, giving 4 units or 16
  // bytes. Ten such rows need 160 bytes, whether the height is 10 or -10, as a negative height
  // only means top-down order.
  const uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  const uint64_t bytes = stride * static_cast<uint64_t>(std::abs(static_cast<int64_t>(h.biHeight)));
  // Where size_t is 32 bits wide the value is capped instead of wrapping to a small number that
  // Paint's size check would accept.
  return bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
}

void CDibPreview::SetHeader(const BITMAPINFO* header) {
  // A cleared header has a zero image size, which Paint treats as no picture.
  m_header.fill(0);
  if (!header) return;
  const BITMAPINFOHEADER& h = header->bmiHeader;
  // The header and the colour table it announces (at most 256 entries).
  size_t colors = h.biClrUsed;
  // Zero means a full table for the depth: 16 entries at 4 bits, 256 at 8 bits. With BI_BITFIELDS
  // the three colour masks stand in its place.
  if (colors == 0 && h.biBitCount <= 8) colors = size_t{1} << h.biBitCount;
  if (colors == 0 && h.biCompression == BI_BITFIELDS) colors = 3;
  colors = std::min<size_t>(colors, 256);
  std::memcpy(m_header.data(), header, sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD));
  auto& stored = reinterpret_cast<BITMAPINFOHEADER&>(m_header[0]);
  stored.biSize = sizeof(BITMAPINFOHEADER);
}

void CDibPreview::SetPixelData(const void* data, size_t length) {
  // Empty input keeps the present picture; ClearPixelData is the call that removes it.
  if (!data || length == 0) return;
  m_pixels.clear();
  try {
    m_pixels.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + length);
  } catch (const std::bad_alloc&) {
    // Out of memory leaves no pixels at all, so a later Paint cannot combine the header with a
    // partial block.
    m_pixels = std::vector<BYTE>();
    return;
  }
  Repaint();
}

void CDibPreview::ClearPixelData() {
  // Assigning a new vector gives the memory back, where clear() would keep the capacity.
  m_pixels = std::vector<BYTE>();
  Repaint();
}

void CDibPreview::SetTransparent(bool on, bool repaint) {
  m_transparent = on;
  if (repaint) Repaint();
}

void CDibPreview::SetTransparentColor(COLORREF color, bool repaint) {
  m_transparentColor = color;
  if (repaint) Repaint();
}

// Nearest-pixel sampling as a shrinking COLORONCOLOR stretch does it, into a
// top-down copy of `hh` rows; columns are sampled too when pixels are whole
// bytes (`w` of them), else rows are kept whole for GDI to shrink. Only for
// uncompressed pictures larger than w x hh.
bool CDibPreview::SampleShown(int w, int hh, std::array<BYTE, HEADER_SIZE>* header) {
  // Relies on Paint's checks: positive width, nonzero height, enough pixel bytes, and w and hh no
  // larger than the picture. False means that the caller should draw the original data.
  const BITMAPINFOHEADER& h = Info()->bmiHeader;
  const int imgW = h.biWidth, imgH = std::abs(h.biHeight);
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  if (imgW <= w && imgH <= hh) return false;
  const size_t stride = ((static_cast<size_t>(imgW) * h.biBitCount + 31) / 32) * 4;
  // Pixels of 1 or 4 bits share bytes and cannot be copied singly, so such rows keep their full
  // width.
  const bool wholeBytes = h.biBitCount % 8 == 0;
  const int outW = wholeBytes ? w : imgW;
  const size_t pixelBytes = h.biBitCount / 8;
  const size_t outStride = ((static_cast<size_t>(outW) * h.biBitCount + 31) / 32) * 4;
  try {
    m_sampled.assign(outStride * hh, 0);
  } catch (const std::bad_alloc&) {
    m_sampled = std::vector<BYTE>();
    // Not fatal: Paint falls back to the full picture.
    return false;
  }
  for (int y = 0; y < hh; ++y) {
    // Takes the source row under the middle of each output row. For 10 rows shown in 4 it picks 1,
    // 3, 6 and 8. The result stays below imgH, and the 64-bit product cannot overflow on large
    // pictures.
    const int fromTop = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * imgH / (2 * hh));
    // Bottom-up pictures store their last row first: of 10 rows, row 1 from the top lies at index
    // 8.
    const int row = h.biHeight < 0 ? fromTop : imgH - 1 - fromTop;
    const BYTE* src = m_pixels.data() + static_cast<size_t>(row) * stride;
    BYTE* dst = m_sampled.data() + static_cast<size_t>(y) * outStride;
    if (!wholeBytes || outW == imgW) {
      std::memcpy(dst, src, std::min(stride, outStride));
      continue;
    }
    for (int x = 0; x < outW; ++x) {
      // The same rule across: 4000 columns shown in 400 take columns 5, 15, and so on up to 3995.
      const size_t sx = static_cast<size_t>((2 * static_cast<int64_t>(x) + 1) * imgW / (2 * outW));
      std::memcpy(dst + x * pixelBytes, src + sx * pixelBytes, pixelBytes);
    }
  }
  *header = m_header;
  auto& out = reinterpret_cast<BITMAPINFOHEADER&>((*header)[0]);
  out.biWidth = outW;
  // Negative because the rows were written from the top; a positive height would show the sample
  // upside down. The colour table or masks copied with the header still apply.
  out.biHeight = -hh;
  out.biSizeImage = static_cast<DWORD>(outStride * hh);
  return true;
}

void CDibPreview::Paint(HDC target) {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int cw = client.right, ch = client.bottom;
  if (cw <= 0 || ch <= 0) return;
  const BITMAPINFOHEADER& h = Info()->bmiHeader;
  // Header and pixels are set by separate calls and may not match at this moment. Too few bytes,
  // or an announced image size of zero, draws just the button face instead of reading past the
  // block.
  const bool hasImage = !m_pixels.empty() && h.biSizeImage != 0 && h.biWidth > 0 &&
                        h.biHeight != 0 && m_pixels.size() >= NeededBytes(h);
  if (!hasImage) {
    ::FillRect(target, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  int imgW = h.biWidth, imgH = std::abs(h.biHeight);
  // Pictures are only shrunk, never enlarged, and each axis is limited by itself: 100 x 400 in an
  // area of 200 x 200 becomes 100 x 200. It sits at the top left with the button face around it.
  const int w = std::min(imgW, cw), hh = std::min(imgH, ch);

  // A picture larger than the area: only the rows and columns the shrinking
  // stretch shows go to GDI, which would otherwise convert every pixel on
  // each paint (most of a second for a photo of 4000 x 3000 under Wine).
  const BITMAPINFO* info = Info();
  const BYTE* pixels = m_pixels.data();
  // Lives at function level because `info` may point into it until the bitmap is created; aligned
  // because it is read as a BITMAPINFO.
  alignas(4) std::array<BYTE, HEADER_SIZE> sampledHeader;
  if (SampleShown(w, hh, &sampledHeader)) {
    info = reinterpret_cast<const BITMAPINFO*>(sampledHeader.data());
    pixels = m_sampled.data();
    // Still the full width when only rows were sampled; the stretch at the end shrinks the columns
    // then.
    imgW = info->bmiHeader.biWidth;
    imgH = hh;
  }

  fw::UniqueBitmap image(
      ::CreateDIBitmap(target, &info->bmiHeader, CBM_INIT, pixels, info, DIB_RGB_COLORS));
  fw::MemoryDC mem(target), src(target);
  // Everything is composed here and copied to the target in one step, so no half-drawn state
  // appears.
  fw::UniqueBitmap canvas(::CreateCompatibleBitmap(target, cw, ch));
  if (!image || !mem || !src || !canvas) {
    ::FillRect(target, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  fw::SelectGuard selCanvas(mem.get(), canvas.get());
  ::FillRect(mem.get(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
  fw::SelectGuard selImage(src.get(), image.get());

  // Sampling picks whole pixels and blends none, so the transparent colour still matches exactly
  // here.
  if (m_transparent) {
    // Compose the picture over the button face: transparent pixels become
    // the face colour (through a mask with 1 where the picture is transparent).
    fw::UniqueBitmap mask(::CreateBitmap(imgW, imgH, 1, 1, nullptr));
    fw::UniqueBitmap face(::CreateCompatibleBitmap(target, imgW, imgH));
    fw::MemoryDC maskDc(target), faceDc(target);
    // If a helper object is missing, the picture is drawn opaque. Otherwise a transparent pixel
    // gets mask 1: the picture becomes black there, the face stays, and OR gives the face. An
    // opaque pixel gets 0: the picture stays, the face becomes black, and OR gives the picture.
    if (mask && face && maskDc && faceDc) {
      fw::SelectGuard selMask(maskDc.get(), mask.get());
      fw::SelectGuard selFace(faceDc.get(), face.get());
      ::SetBkColor(src.get(), m_transparentColor);
      ::BitBlt(maskDc.get(), 0, 0, imgW, imgH, src.get(), 0, 0, SRCCOPY);
      // Picture: transparent pixels to black.
      ::SetBkColor(src.get(), RGB(0, 0, 0));
      ::SetTextColor(src.get(), RGB(255, 255, 255));
      ::BitBlt(src.get(), 0, 0, imgW, imgH, maskDc.get(), 0, 0, SRCAND);
      // Face: only where the picture is transparent.
      RECT all = {0, 0, imgW, imgH};
      ::FillRect(faceDc.get(), &all, ::GetSysColorBrush(COLOR_BTNFACE));
      ::SetBkColor(faceDc.get(), RGB(255, 255, 255));
      ::SetTextColor(faceDc.get(), RGB(0, 0, 0));
      ::BitBlt(faceDc.get(), 0, 0, imgW, imgH, maskDc.get(), 0, 0, SRCAND);
      ::BitBlt(src.get(), 0, 0, imgW, imgH, faceDc.get(), 0, 0, SRCPAINT);
    }
  }
  ::SetStretchBltMode(mem.get(), COLORONCOLOR);
  ::StretchBlt(mem.get(), 0, 0, w, hh, src.get(), 0, 0, imgW, imgH, SRCCOPY);
  ::BitBlt(target, 0, 0, cw, ch, mem.get(), 0, 0, SRCCOPY);
}
