/*
 * Runs the launcher as a single instance: InitInstance claims a named mutex, then shows the modal
 * dialog and ends with it. A second launcher gets a warning instead.
 */
#include "installer/vt_installer.h"

#include <commctrl.h>
#include <windows.h>

#include "fw/trace.h"
#include "installer/vt_installerdlg.h"

namespace {
const char kMutexName[] = "VTInstaller";
const char kAlreadyRunning[] = "VT Installer Already Running....";
}  // namespace

CVT_InstallerApp theApp;

CVT_InstallerApp::CVT_InstallerApp() : fw::App("VT_Installer") {}

bool CVT_InstallerApp::InitInstance() {
  m_singleInstance.reset(::CreateMutexA(nullptr, TRUE, kMutexName));
  // Read before ReleaseMutex can overwrite it. The open handle, not ownership of the mutex, keeps
  // the name alive.
  DWORD error = ::GetLastError();
  if (m_singleInstance) ::ReleaseMutex(m_singleInstance.get());
  if (error == ERROR_ALREADY_EXISTS) {
    fw::AppMessageBox(kAlreadyRunning, MB_OK | MB_ICONWARNING);
    return false;
  }

  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);

  CVT_InstallerDlg dlg;
  INT_PTR result = dlg.DoModal();
  fw::Trace("VT_Installer: dialog ended with %d\n", static_cast<int>(result));
  SetMainWnd(nullptr);
  return false;
}

FW_DEFINE_WINMAIN(theApp)
