/*
 * Fills a dialog with a build text and a licence text chosen by language abbreviation. The short
 * constructor takes both from the running program and delegates to the one that stores them.
 * OnInitDialog then loads the licence file and sets the texts, fonts and bitmaps once the controls
 * exist. A file error is shown in the licence field in place of the text, so the dialog opens
 * either way.
 */
#include "encoder/app/aboutdlg.h"

#include <utility>
#include <vector>

#include "encoder/app/appfolder.h"
#include "encoder/app/versiontitle.h"
#include "encoder/app/weblinks.h"
#include "encoder/app/zephraencoderapp.h"
#include "encoder/res/resource.h"
#include "fw/text.h"

namespace {

std::wstring RunningLanguageAbbrev() {
  // ENU stands in both when there is no application object and when its abbreviation is still
  // empty.
  CZephraEncoderApp* app = CZephraEncoderApp::Instance();
  return app && !app->LanguageAbbrev().empty() ? app->LanguageAbbrev() : std::wstring(L"ENU");
}

}  // namespace

CAboutDlg::CAboutDlg(HWND parent)
    : CAboutDlg(parent, ComposeVersionTitle().build, RunningLanguageAbbrev()) {}

CAboutDlg::CAboutDlg(HWND parent, std::wstring buildText, std::wstring langAbbrev)
    : CBDialog(IDD_ABOUTBOX, parent),
      m_strBuild(std::move(buildText)),
      m_strLangAbbrev(std::move(langAbbrev)) {}

std::wstring CAboutDlg::LicencePath(const std::wstring& langAbbrev) {
  return GetAppFolder() + L"copying_" + langAbbrev + L".txt";
}

std::wstring CAboutDlg::ReadLicenceText(const std::wstring& path) {
  fw::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Failures return their description as the text, cut to 1023 characters; the caller cannot tell
  // it from a licence.
  if (!file) return fw::FileErrorText(path, ::GetLastError()).substr(0, 1023);
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file.get(), &size))
    return fw::FileErrorText(path, ::GetLastError()).substr(0, 1023);
  // An empty file gives an empty vector; the read is then skipped and the result is an empty text.
  std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty() &&
      !::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
    return fw::FileErrorText(path, ::GetLastError()).substr(0, 1023);
  // Two bytes make one character, and the division drops a remainder: 7 bytes give 3 characters.
  std::wstring text(bytes.size() / 2, L'\0');
  if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
  return text;
}

BOOL CAboutDlg::OnInitDialog() {
  CBDialog::OnInitDialog();
  AttachItem(IDC_LICENCE, m_editLicence);
  AttachItem(IDC_BUILD, m_staticBuild);
  AttachItem(IDC_ABOUT_CLOSE, m_btnClose);

  // WM_SETFONT does not hand over ownership, so the font is kept in a member that lives as long as
  // the dialog object.
  m_fontButton.reset(::CreateFontW(15, 0, 0, 0, 900, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                   DEFAULT_PITCH, L"Arial"));
  m_btnClose.LoadBitmaps(IDB_CLOSE, IDB_CLOSE, IDB_CLOSE_HOVER, 0);
  m_btnClose.SizeToContent();

  m_editLicence.SetText(ReadLicenceText(LicencePath(m_strLangAbbrev)));
  m_staticBuild.SetText(m_strBuild);
  for (int id : {IDOK, IDC_CHECK_UPDATE})
    ::SendMessageW(GetItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_fontButton.get()), TRUE);
  return TRUE;
}

bool CAboutDlg::OnCommand(UINT id, UINT code, HWND ctl) {
  switch (id) {
    // Other notifications from this button are also reported as handled and do not reach the base
    // class.
    case IDC_ABOUT_CLOSE:
      if (code == BN_CLICKED) EndDialog(IDOK);
      return true;
    case IDC_CHECK_UPDATE:
      if (code == BN_CLICKED) OpenWebPage(ProductPage());  // a failure is not reported
      return true;
    default:
      return CBDialog::OnCommand(id, code, ctl);
  }
}
