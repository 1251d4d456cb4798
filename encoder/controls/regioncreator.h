// Turns a bitmap into a window region made of its non-magenta pixels.
#pragma once

#include <windows.h>

class CRegionCreator {
 public:
  virtual ~CRegionCreator() = default;

  // A new region (owned by the caller) of every pixel of `bitmap` that is
  // not RGB(255,0,255); nullptr without a bitmap, for bitmaps of fewer than
  // 24 bits per pixel, or when every pixel is magenta.
  HRGN CreateRegion(HBITMAP bitmap);
};
