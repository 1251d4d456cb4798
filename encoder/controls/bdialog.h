// A dialog with an optional background bitmap, tiled, centred or stretched
// over the client area when the background is erased.
#pragma once

#include <windows.h>

#include "fw/dialog.h"
#include "fw/handles.h"

class CBDialog : public fw::Dialog {
 public:
  enum BackgroundMode { kTile = 0, kCentre = 1, kStretch = 2 };

  explicit CBDialog(UINT templateId, HWND parent = nullptr);
  ~CBDialog() override;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // Fills the client area the way WM_ERASEBKGND does.
  void EraseBackground(HDC dc);

  // Set directly by the derived dialog; the bitmap is owned and deleted here.
  fw::UniqueBitmap m_bmpBackground;
  int m_nBackgroundMode = kTile;
};
