// The skinned and themed controls of the main window and its pages, kept
// behind one seam: skins.cpp binds them (bitmap buttons, coloured labels,
// themed push buttons, the titled language menu); noskins.cpp gives the
// plain look for builds without the controls library.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "fw/dialog.h"

class ControlSkins {
 public:
  virtual ~ControlSkins() = default;
  // Binds the main window's skinned controls (title strip buttons, labels,
  // Convert, Prev and the seek buttons) to `dlg`.
  static ControlSkins* ForMainWindow(fw::Dialog& dlg);
  // Binds the themed push buttons `ids` of a page.
  static ControlSkins* ForPage(fw::Dialog& page, std::initializer_list<int> ids);

  // Puts icon `icon` on button `id`.
  virtual void SetIcon(int id, UINT icon) = 0;
  // The language menu at `screen`, owned by `owner`; its command goes to
  // the owner as WM_COMMAND.
  virtual void TrackLanguageMenu(HWND owner, POINT screen) = 0;
  // The about box, modal.
  virtual void ShowAbout(HWND owner, const std::wstring& buildText) = 0;
  // The language menu's owner-drawn title.
  virtual bool OnOwnerMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) = 0;
};

// The region of a bitmap's non-magenta pixels (owned by the caller); nullptr
// without the controls library.
HRGN CreateBitmapRegion(HBITMAP bitmap);
