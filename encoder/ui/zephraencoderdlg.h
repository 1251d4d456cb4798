// The Encoder's main window (template 102).
#pragma once

#include "fw/dialog.h"

class CZephraEncoderDlg : public fw::Dialog {
 public:
  explicit CZephraEncoderDlg(HWND parent = nullptr) : fw::Dialog(102, parent) {}
};
