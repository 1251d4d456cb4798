// CDlgAbout: the Manager's about box. A borderless window in the shape of its
// picture with the program's name and a second line written over it; a left
// click anywhere closes it.
#pragma once

#include <windows.h>

#include "manager/controls/bitmapdialog.h"

class CDlgAbout : public CBitmapDialog {
 public:
  explicit CDlgAbout(HWND parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  virtual void OnPaint();
};
