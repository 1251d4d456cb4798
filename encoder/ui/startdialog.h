// The start dialog: the splash picture, shaped to its non-magenta pixels,
// fading in over about 1.5 seconds before the main window appears.
#pragma once

#include <windows.h>

#include "fw/dialog.h"
#include "fw/handles.h"

class StartDialog : public fw::Dialog {
 public:
  explicit StartDialog(HWND parent = nullptr);

  int m_nTicks = 0;
  BYTE m_nAlpha = 10;

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void OnTick();
  fw::UniqueBitmap m_bitmap;
  SIZE m_size{};
};
