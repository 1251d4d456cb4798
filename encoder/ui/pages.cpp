#include "encoder/ui/pages.h"

#include <commctrl.h>

#include "fw/resources.h"

#include "encoder/ui/uiids.h"
#include "encoder/ui/zephraencoderdlg.h"

using namespace uiid;

HFONT PageTexts::MakeFont(const wchar_t* face, int height) {
  return ::CreateFontW(height, 0, 0, 0, 900, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

namespace {

void SetFont(HWND page, int id, const fw::UniqueFont& font) {
  ::SendMessageW(::GetDlgItem(page, id), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
}

void SetIcon(HWND page, int id, UINT icon) {
  ::SendMessageW(::GetDlgItem(page, id), BM_SETIMAGE, IMAGE_ICON,
                 reinterpret_cast<LPARAM>(fw::LoadIconRes(icon, 16, 16)));
}

// Page texts: transparent, in the given colour, over the page's background.
LRESULT ColourText(WPARAM dc, COLORREF colour) {
  ::SetBkMode(reinterpret_cast<HDC>(dc), TRANSPARENT);
  ::SetTextColor(reinterpret_cast<HDC>(dc), colour);
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace

// ---- STEP1 ----

STEP1::STEP1(CZephraEncoderDlg& owner) : fw::Dialog(kFilePage), m_owner(owner) {}

BOOL STEP1::OnInitDialog() {
  m_help.reset(PageTexts::MakeFont(L"Verdana", 15));
  m_warning.reset(PageTexts::MakeFont(L"Verdana", 14));
  m_verdana14.reset(PageTexts::MakeFont(L"Verdana", 14));
  m_arial15.reset(PageTexts::MakeFont(L"Arial", 15));
  m_arial16.reset(PageTexts::MakeFont(L"Arial", 16));
  for (int id : {kHelp1, kHelp2, kHelp3, kHelp4}) SetFont(m_hWnd, id, m_help);
  for (int id : {kWarning1, kWarning2}) SetFont(m_hWnd, id, m_warning);
  SetFont(m_hWnd, kHigh, m_verdana14);
  SetFont(m_hWnd, kNormal, m_arial15);
  SetFont(m_hWnd, kLow, m_arial15);
  for (int id : {kQualityGroup, kPreview, kOpenFolder, kAddFiles, kClearList}) SetFont(m_hWnd, id, m_arial16);
  SetIcon(m_hWnd, kPreview, kIconPreview);
  SetIcon(m_hWnd, kOpenFolder, kIconOpenFolder);
  SetIcon(m_hWnd, kAddFiles, kIconAddFiles);
  SetIcon(m_hWnd, kClearList, kIconClearList);
  m_nQuality = 1;
  ::CheckRadioButton(m_hWnd, kHigh, kLow, kNormal);
  return TRUE;
}

void STEP1::UpdateData() {
  if (!m_hWnd) return;
  int quality = -1;
  for (int i = 0; i < 3; ++i)
    if (::IsDlgButtonChecked(m_hWnd, kHigh + i) == BST_CHECKED) quality = i;
  m_nQuality = quality >= 0 && quality <= 2 ? quality : 1;
}

void STEP1::SetPreviewText(const fw::tstring& text) { SetItemText(kPreview, text); }

bool STEP1::OnCommand(UINT id, UINT code, HWND) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case kAddFiles:
      m_owner.AddFilesDialog();
      return true;
    case kClearList:
      ListView_DeleteAllItems(m_owner.GetItem(kFileList));
      return true;
    case kPreview:
      m_owner.TogglePreview();
      return true;
    case kOpenFolder:
      m_owner.OpenOutputFolder();
      return true;
    default:
      return false;
  }
}

bool STEP1::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
    if (fw::Dialog::OnMessage(msg, wp, lp, result)) return true;
    int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lp));
    result = ColourText(wp, id == kWarning1 || id == kWarning2 ? RGB(155, 0, 0) : RGB(0, 0, 155));
    return true;
  }
  return fw::Dialog::OnMessage(msg, wp, lp, result);
}

// ---- STEP3 ----

STEP3::STEP3(CZephraEncoderDlg& owner) : fw::Dialog(kProgressPage), m_owner(owner) {}

BOOL STEP3::OnInitDialog() {
  m_arial16.reset(PageTexts::MakeFont(L"Arial", 16));
  SetFont(m_hWnd, kOpenFolder, m_arial16);
  SetIcon(m_hWnd, kOpenFolder, kIconOpenFolder);
  ::ShowWindow(GetItem(kPause), SW_HIDE);
  return TRUE;
}

void STEP3::UpdateData() {
  if (m_hWnd) m_bShutdown = ::IsDlgButtonChecked(m_hWnd, kShutdown) == BST_CHECKED;
}

bool STEP3::OnCommand(UINT id, UINT code, HWND) {
  if (code == BN_CLICKED && id == static_cast<UINT>(kOpenFolder)) {
    m_owner.OpenOutputFolder();
    return true;
  }
  return false;
}

bool STEP3::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN || msg == WM_CTLCOLOREDIT) {
    if (fw::Dialog::OnMessage(msg, wp, lp, result)) return true;
    result = ColourText(wp, RGB(0, 0, 155));
    if (msg == WM_CTLCOLOREDIT) result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    return true;
  }
  return fw::Dialog::OnMessage(msg, wp, lp, result);
}
