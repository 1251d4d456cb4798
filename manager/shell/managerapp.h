// CManagerApp: the Manager's application object. Starts the common controls
// and FreeImage, runs the main window modally and releases FreeImage at the
// end. Any number of copies may run.
#pragma once

#include "fw/app.h"

class CManagerApp : public fw::App {
 public:
  CManagerApp();
  bool InitInstance() override;
};

extern CManagerApp theApp;
