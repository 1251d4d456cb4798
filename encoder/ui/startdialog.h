// The start picture shown before the main window (template 149).
#pragma once

#include "fw/dialog.h"

class StartDialog : public fw::Dialog {
 public:
  explicit StartDialog(HWND parent = nullptr) : fw::Dialog(149, parent) {}
};
