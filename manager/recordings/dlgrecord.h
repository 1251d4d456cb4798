// Page of the Manager's main window (template 137).
#pragma once

#include "manager/shell/dialogvtm.h"

class CDlgRecord : public CDialogVTM {
 public:
  CDlgRecord() = default;

 protected:
  UINT PageTemplate() const override { return 137; }
};
