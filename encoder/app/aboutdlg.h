// The about box: the build text, the licence text of the current language
// (copying_<abbreviation>.txt beside the program) and "Check Update".
#pragma once

#include <windows.h>

#include <string>

#include "encoder/controls/bdialog.h"
#include "encoder/controls/mybitmapbutton.h"
#include "fw/control.h"
#include "fw/handles.h"

class CAboutDlg : public CBDialog {
 public:
  // The build text and the language abbreviation of the running program.
  explicit CAboutDlg(HWND parent = nullptr);
  CAboutDlg(HWND parent, std::wstring buildText, std::wstring langAbbrev);

  // The licence file's text: UTF-16LE taken as it is (a byte-order mark stays
  // as the first character, an odd last byte is left out), or the
  // description of the file error when it cannot be read.
  static std::wstring ReadLicenceText(const std::wstring& path);
  // GetAppFolder() + "copying_" + abbreviation + ".txt".
  static std::wstring LicencePath(const std::wstring& langAbbrev);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  fw::Control m_editLicence;
  fw::Control m_staticBuild;
  CMyBitmapButton m_btnClose;
  fw::UniqueFont m_fontButton;
  std::wstring m_strBuild;
  std::wstring m_strLangAbbrev;
};
