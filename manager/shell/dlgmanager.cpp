#include "manager/shell/dlgmanager.h"

#include "fw/app.h"
#include "fw/handles.h"
#include "fw/place.h"
#include "fw/resources.h"
#include "manager/background/dlgbackgroundimage.h"
#include "manager/recordings/dlgrecord.h"
#include "manager/recordings/workstate.h"
#include "manager/res/resource.h"
#include "manager/shell/dlgabout.h"
#include "manager/shell/showmessage.h"
#include "manager/shell/splashscreenex.h"

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);
const DWORD kSplashTime = 2000;

struct ButtonLook {
  int id;
  UINT in;   // highlighted: hover or pressed (EXIT), checked (page selectors)
  UINT out;  // otherwise
};
const ButtonLook kButtonLooks[] = {
    {IDC_EXIT, IDB_EXIT_IN, IDB_EXIT_OUT},
    {IDC_BACKGROUND_IMAGE, IDB_BACKGROUND_IN, IDB_BACKGROUND_OUT},
    {IDC_RECORD, IDB_RECORD_IN, IDB_RECORD_OUT},
};

}  // namespace

void CPictureButton::PaintCaption(HDC dc, const fw::tstring& text, RECT& textArea) {
  if (textArea.right > textArea.left) CBtnST::PaintCaption(dc, text, textArea);
}

CDlgManager::CDlgManager(HWND parent)
    : CResizableDialog(IDD_VTMANAGER_DIALOG, parent), m_hIcon(fw::LoadIconRes(IDR_MAINFRAME)) {}

CDlgManager::~CDlgManager() = default;

BOOL CDlgManager::OnInitDialog() {
  AttachItem(IDC_EXIT, m_btnExit);
  AttachItem(IDC_BACKGROUND_IMAGE, m_btnBackgroundImage);
  AttachItem(IDC_RECORD, m_btnRecord);
  CResizableDialog::OnInitDialog();  // the size now is the smallest size
  if (fw::App* app = fw::App::Current()) app->SetMainWnd(m_hWnd);
  SetMessageOwner(m_hWnd);

  if (HMENU sysMenu = ::GetSystemMenu(m_hWnd, FALSE)) {
    fw::tstring about = fw::LoadStr(IDS_ABOUTBOX);
    if (!about.empty()) {
      ::AppendMenu(sysMenu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenu(sysMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }
  ::SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // The splash deletes itself when its time is over.
  auto* splash = new CSplashScreenEx;
  splash->Create(m_hWnd, nullptr, kSplashTime,
                 CSS_FADEIN | CSS_FADEOUT | CSS_SHADOW | CSS_CENTERSCREEN);
  splash->SetBitmap(IDB_SPLASH, -1, -1, -1);
  splash->Show();

  InitButtons();
  OnBnClickedBackgroundImage();  // the background page comes first
  return TRUE;
}

void CDlgManager::InitButtons() {
  CBtnST* buttons[] = {&m_btnExit, &m_btnBackgroundImage, &m_btnRecord};
  for (size_t i = 0; i < std::size(kButtonLooks); ++i) {
    CBtnST& b = *buttons[i];
    b.LoadImagePair(kButtonLooks[i].in, kMagenta, kButtonLooks[i].out, kMagenta);
    b.FitToImage();
    b.SetFlatBorder(false);
    b.SetFlatFocusRect(false);
  }
  AnchorControl(IDC_BACKGROUND_IMAGE, ANCHOR_TOPLEFT, ANCHOR_NONE);
  AnchorControl(IDC_RECORD, ANCHOR_TOPLEFT, ANCHOR_NONE);
  AnchorControl(IDC_EXIT, ANCHOR_TOPRIGHT, ANCHOR_NONE);
  fw::CenterOnScreen(m_hWnd);
  ::ShowWindow(m_hWnd, SW_SHOW);
  ::UpdateWindow(m_hWnd);
}

bool CDlgManager::IsRecordingBusy() const {
  return m_nCurPage == PAGE_RECORD && g_nWorkState.load() != WS_IDLE;
}

void CDlgManager::DestroyPage() {
  if (!m_pCurPage) return;
  if (HWND page = m_pCurPage->GetSafeHwnd()) ::DestroyWindow(page);
  m_pCurPage.reset();
}

void CDlgManager::SwitchPage(int page) {
  // Nothing of a page survives a switch: a new object every time.
  DestroyPage();
  UINT title = 0;
  std::unique_ptr<CDialogVTM> next;
  if (page == PAGE_BACKGROUND) {
    next = std::make_unique<CDlgBackgroundImage>();
    title = IDS_TITLE_BACKGROUND;
  } else {
    next = std::make_unique<CDlgRecord>();
    title = IDS_TITLE_RECORD;
  }
  // A page whose window cannot be made is current all the same (nothing shows).
  next->CreatePage(m_hWnd);
  m_pCurPage = std::move(next);
  SetWindowText(fw::LoadStr(title));
}

void CDlgManager::OnBnClickedExit() {
  if (IsRecordingBusy()) return;  // a worker still uses the page
  ::PostQuitMessage(0);
}

void CDlgManager::OnBnClickedBackgroundImage() {
  if (IsRecordingBusy()) {
    // The page stays: the check marks go back to the recordings page.
    m_btnRecord.SetChecked(TRUE, true);
    m_btnBackgroundImage.SetChecked(FALSE, true);
    return;
  }
  m_btnBackgroundImage.SetChecked(TRUE, true);
  m_btnRecord.SetChecked(FALSE, true);
  if (m_nCurPage == PAGE_BACKGROUND) return;
  m_nCurPage = PAGE_BACKGROUND;
  SwitchPage(PAGE_BACKGROUND);
}

void CDlgManager::OnBnClickedRecord() {
  // The background page works inside its click handlers: it is never busy here.
  m_btnBackgroundImage.SetChecked(FALSE, true);
  m_btnRecord.SetChecked(TRUE, true);
  if (m_nCurPage == PAGE_RECORD) return;
  m_nCurPage = PAGE_RECORD;
  SwitchPage(PAGE_RECORD);
}

void CDlgManager::OnSelectAll() {
  if (m_pCurPage) m_pCurPage->OnSelectAll();
}

// Close, Escape and Enter end the program as EXIT does, and are refused as
// EXIT is while the recordings page is busy: its worker must never be left
// running against a destroyed page.
void CDlgManager::OnOK() {
  if (IsRecordingBusy()) return;
  // Enter inside a page belongs to the page, never ends the program.
  HWND focus = ::GetFocus();
  if (m_pCurPage && focus && ::IsChild(m_pCurPage->GetSafeHwnd(), focus)) return;
  CResizableDialog::OnOK();
}

void CDlgManager::OnCancel() {
  if (IsRecordingBusy()) return;
  CResizableDialog::OnCancel();
}

bool CDlgManager::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == ID_SELECT_ALL && !ctl) {
    OnSelectAll();
    return true;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_EXIT:
      OnBnClickedExit();
      return true;
    case IDC_BACKGROUND_IMAGE:
      OnBnClickedBackgroundImage();
      return true;
    case IDC_RECORD:
      OnBnClickedRecord();
      return true;
    default:
      return false;
  }
}

bool CDlgManager::OnPaint() {
  // Otherwise the resizable base paints (the size grip).
  return fw::PaintMinimizedIcon(m_hWnd, m_hIcon);
}

void CDlgManager::OnSize(UINT type, int width, int height) {
  // Minimised, the client area is empty: the page keeps its place until the
  // window is restored (and PlacePage never makes a height below 0).
  if (!m_pCurPage || !m_pCurPage->GetSafeHwnd() || type == SIZE_MINIMIZED) return;
  CDialogVTM::PlacePage(m_pCurPage->GetSafeHwnd(), width, height);
}

bool CDlgManager::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_SIZE:
      CResizableDialog::OnMessage(msg, wp, lp, result);
      OnSize(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      result = 0;
      return true;
    case WM_PAINT:
      if (OnPaint()) return true;
      break;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(m_hIcon);
      return true;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == IDM_ABOUTBOX) {
        CDlgAbout about(m_hWnd);
        about.DoModal();
        result = 0;
        return true;
      }
      return false;  // the system's own commands
    case WM_DESTROY:
      CResizableDialog::OnMessage(msg, wp, lp, result);
      DestroyPage();
      return false;
    default:
      break;
  }
  return CResizableDialog::OnMessage(msg, wp, lp, result);
}
