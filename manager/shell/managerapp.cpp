#include "manager/shell/managerapp.h"

#include <commctrl.h>
#include <windows.h>

#include <FreeImage.h>

#include "common/trace.h"
#include "fw/trace.h"
#include "manager/background/systemimages.h"
#include "manager/shell/dlgmanager.h"
#include "manager/shell/showmessage.h"

CManagerApp theApp;

namespace {
void TraceToDebugger(const char* line) { fw::Trace("%s", line); }
}  // namespace

CManagerApp::CManagerApp() : fw::App("Manager") {}

bool CManagerApp::InitInstance() {
  // The folder tree of the first page needs the shell's icon list, which takes
  // long to build: it is built meanwhile, beside the main window's start-up.
  systemimages::Preload();
  // The core's diagnostics (device link, recordings) go to the debugger output.
  vt::SetTraceSink(TraceToDebugger);
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);

  // Plug-ins built into the program only.
  FreeImage_Initialise(FALSE);
  {
    CDlgManager dlg;  // makes itself the main window and the messages' owner
    INT_PTR result = dlg.DoModal();
    fw::Trace("Manager: main window ended with %d\n", static_cast<int>(result));
  }
  SetMessageOwner(nullptr);
  SetMainWnd(nullptr);
  FreeImage_DeInitialise();
  return false;
}

FW_DEFINE_WINMAIN(theApp)
