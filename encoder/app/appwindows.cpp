// The windows the start-up runs: the start dialog, then the main dialog.
#include "encoder/app/appfolder.h"
#include "encoder/app/versiontitle.h"
#include "encoder/app/zephraencoderapp.h"
#include "encoder/ui/startdialog.h"
#include "encoder/ui/zephraencoderdlg.h"

void CZephraEncoderApp::RunStartDialog() {
  StartDialog dlg;
  dlg.DoModal();
}

void CZephraEncoderApp::RunMainDialog(bool firstRun) {
  CZephraEncoderDlg dlg;
  VersionTitle title = ComposeVersionTitle();
  dlg.m_strTitle = title.title;
  dlg.m_strBuildText = title.build;
  dlg.m_strAppFolder = GetAppFolder();
  dlg.m_bFirstRun = firstRun;
  SetMainDialog(&dlg);
  dlg.DoModal();
  SetMainDialog(nullptr);
}
