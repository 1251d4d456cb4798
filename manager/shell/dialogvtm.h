// The base of the Manager's two pages: a child dialog of the main window,
// created from the page's own template, and the "Select All" command that
// the main window routes to the current page.
#pragma once

#include <windows.h>

#include "fw/dialog.h"

class CDialogVTM : public fw::Dialog {
 public:
  // The framework's template is the never-shown placeholder 110; each page
  // creates its window from PageTemplate() in CreatePage.
  explicit CDialogVTM(HWND parent = nullptr);

  // Checks or unchecks every row of the page's list. The base only says so.
  virtual void OnSelectAll();

  // Creates the page window as a child of `parent` from the page's template,
  // on top of its siblings, placed below the main window's buttons, shown.
  BOOL CreatePage(HWND parent);

  // The page's place in a main window whose client area is w × h: at
  // (0, 50), full width, 60 pixels less than the client height (never
  // negative, as while the main window is minimised).
  static void PlacePage(HWND page, int clientW, int clientH);

 protected:
  virtual UINT PageTemplate() const = 0;
};
