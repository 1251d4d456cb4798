// Page of the Manager's main window (template 136).
#pragma once

#include "manager/shell/dialogvtm.h"

class CDlgBackgroundImage : public CDialogVTM {
 public:
  CDlgBackgroundImage() = default;

 protected:
  UINT PageTemplate() const override { return 136; }
};
