// Application object of VT_Installer.
#pragma once

#include "fw/app.h"
#include "fw/handles.h"

class CVT_InstallerApp : public fw::App {
 public:
  CVT_InstallerApp();
  bool InitInstance() override;

 private:
  // Open until the process ends, so the name shows that a launcher runs.
  fw::UniqueHandle m_singleInstance;
};
