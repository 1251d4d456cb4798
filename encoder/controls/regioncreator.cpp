/*
 * Reads all pixels of a bitmap into memory in one call, then builds the region by joining a 1 x 1
 * rectangle for each pixel that is not magenta. The cost therefore grows with the number of
 * visible pixels.
 */
#include "encoder/controls/regioncreator.h"

#include <utility>
#include <vector>

#include "fw/handles.h"

HRGN CRegionCreator::CreateRegion(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  BITMAP bm{};
  if (!::GetObject(bitmap, sizeof bm, &bm)) return nullptr;
  const int bytesPerPixel = bm.bmBitsPixel / 8;
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return nullptr;
  const int width = bm.bmWidth, height = bm.bmHeight;
  if (width <= 0 || height <= 0) return nullptr;

  // The rows top-down in the bitmap's own depth, each padded to 4 bytes (the
  // same layout for device-dependent bitmaps and DIB sections).
  const size_t stride = ((static_cast<size_t>(width) * bm.bmBitsPixel + 31) / 32) * 4;
  std::vector<BYTE> bits(stride * height);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, so y in the buffer equals y in the region.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = bm.bmBitsPixel;
  bi.bmiHeader.biCompression = BI_RGB;
  {
    fw::WindowDC screen(nullptr);
    if (::GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(height), bits.data(), &bi,
                    DIB_RGB_COLORS) != height)
      return nullptr;
  }

  fw::UniqueRgn region;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = bits.data() + stride * y;
    for (int x = 0; x < width; ++x) {
      const BYTE* p = row + static_cast<size_t>(x) * bytesPerPixel;
      // Bytes lie in the order blue, green, red; a fourth byte is ignored.
      if (p[0] == 255 && p[1] == 0 && p[2] == 255) continue;  // magenta: transparent
      fw::UniqueRgn pixel(::CreateRectRgn(x, y, x + 1, y + 1));
      // CombineRgn needs an existing destination region, so the first visible pixel becomes it.
      if (!region)
        region = std::move(pixel);
      else
        ::CombineRgn(region.get(), region.get(), pixel.get(), RGN_OR);
    }
  }
  return region.release();
}
