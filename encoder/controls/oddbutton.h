// An owner-draw push button that keeps the dialog manager's default-button
// behaviour: it is made owner-draw when attached, and it still tells the
// dialog manager whether it is (or can be) the default button.
#pragma once

#include <windows.h>

#include "fw/subclass.h"

class COddButton : public fw::SubclassedControl {
 public:
  COddButton() = default;
  ~COddButton() override = default;

  bool IsDefault() const { return m_bIsDefault; }
  bool CanBeDefault() const { return m_bCanBeDefault; }
  // The button kind it was created with (BS_DEFPUSHBUTTON stored as BS_PUSHBUTTON).
  UINT GetButtonKind() const { return m_nButtonKind; }

 protected:
  // Reads the template's kind and turns the button into BS_OWNERDRAW.
  void OnAttached() override;
  // WM_GETDLGCODE and BM_SETSTYLE.
  bool WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  bool m_bCanBeDefault = false;
  bool m_bIsDefault = false;
  UINT m_nButtonKind = BS_PUSHBUTTON;
};
