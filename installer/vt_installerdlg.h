// The launcher dialog: a picture and one button per setup program.
#pragma once

#include <windows.h>

#include "fw/dialog.h"
#include "fw/handles.h"

// What the launcher remembers of the last setup started from one button.
struct SetupSlot {
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
};

// One slot per setup button, process-wide and zero-filled at start:
// 0 USB driver, 1 VT Manager, 2 Zephra Encoder.
extern SetupSlot g_setupSlots[3];

class CVT_InstallerDlg : public fw::Dialog {
 public:
  CVT_InstallerDlg();

  void OnBnClickedUsbdInstall();
  void OnBnClickedBtInstvtm();
  void OnBnClickedBtInstzenc();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool OnPaint();
  static void StartSetup(SetupSlot& slot, const char* program);

  HICON m_hIcon;
};
