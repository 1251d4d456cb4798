// The windows the start-up runs: the start dialog, then the main dialog.
#include "encoder/app/zephraencoderapp.h"
#include "encoder/ui/startdialog.h"
#include "encoder/ui/zephraencoderdlg.h"

void CZephraEncoderApp::RunStartDialog() {
  StartDialog dlg;
  dlg.DoModal();
}

void CZephraEncoderApp::RunMainDialog(bool firstRun) {
  CZephraEncoderDlg dlg;
  SetMainDialog(&dlg);
  dlg.m_bFirstRun = firstRun;
  dlg.DoModal();
  SetMainDialog(nullptr);
}
