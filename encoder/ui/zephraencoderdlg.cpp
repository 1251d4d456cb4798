#include "encoder/ui/zephraencoderdlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <vector>

#include "encoder/app/appfolder.h"
#include "encoder/app/shutdown.h"
#include "encoder/app/versiontitle.h"
#include "encoder/app/weblinks.h"
#include "encoder/app/zephraencoderapp.h"
#include "encoder/engine/command.h"
#include "encoder/ui/previewfit.h"
#include "encoder/res/resource.h"
#include "fw/app.h"
#include "fw/dropfiles.h"
#include "fw/resources.h"


namespace {

const wchar_t kPlayerWindow[] = L"MPlayer - The Movie Player";
const wchar_t* const kVideoOutputs[] = {L"direct3d", L"gl", L"gl2"};
const UINT_PTR kTimerDisplay = 1, kTimerFirstRun = 2;
// How long StopPreview keeps asking the player to quit before it ends it.
const int kStopPreviewLooks = 2000;

}  // namespace

void CConversionRedirector::OnRedirectError(const wchar_t* text) {
  CDemoRedirector::OnRedirectError(text);
  if (std::wstring(text) == L"Read stdout pipe error\r\n" && m_pOwner) {
    // An encoder whose output cannot be read any more is of no use.
    if (HANDLE child = m_hChildProcess.load()) ::TerminateProcess(child, 0);
    m_bSucceeded = false;
    m_pOwner->Post(WM_ENCODE_FINISHED);
  }
}

CZephraEncoderDlg::CZephraEncoderDlg(HWND parent)
    : fw::Dialog(IDD_ZEPHRAENCODER_DIALOG, parent), m_strAppFolder(GetAppFolder()), m_step1(*this), m_step3(*this) {}

CZephraEncoderDlg::~CZephraEncoderDlg() {
  RemoveFilter();
  EndChildren();
}

BOOL CZephraEncoderDlg::OnInitDialog() {
  m_poster.SetWindow(m_hWnd);
  m_hList = GetItem(IDC_FILE_LIST);

  fw::tstring about = fw::LoadStr(IDS_ABOUTBOX);
  if (HMENU sys = ::GetSystemMenu(m_hWnd, FALSE); sys && !about.empty()) {
    ::AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(sys, MF_STRING, IDM_ABOUTBOX, about.c_str());
  }
  m_hIcon = fw::LoadIconRes(IDR_MAINFRAME);
  SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  AttachSkins();

  fw::AcceptDroppedFiles(m_hWnd);

  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = 320;
  fw::tstring fileName = fw::LoadStr(IDS_FILE_NAME);
  column.pszText = const_cast<wchar_t*>(fileName.c_str());
  ListView_InsertColumn(m_hList, 0, &column);
  ListView_SetExtendedListViewStyle(m_hList, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);

  VersionTitle version = ComposeVersionTitle();
  m_strTitle = version.title;
  m_strBuildText = version.build;
  SetWindowText(m_strTitle);

  RECT frame, window;
  ::GetWindowRect(GetItem(IDC_PAGE_FRAME), &frame);
  ::GetWindowRect(m_hWnd, &window);
  m_rcPage = {frame.left - window.left, frame.top - window.top, frame.right - frame.left,
              frame.bottom - frame.top};

  m_step1.Create(m_hWnd);
  m_step3.Create(m_hWnd);
  ShowFilePage();

  ::SetTimer(m_hWnd, kTimerDisplay, 1000, nullptr);
  if (m_bFirstRun) ::SetTimer(m_hWnd, kTimerFirstRun, 500, nullptr);

  m_heavyFont.reset(PageTexts::MakeFont(L"Arial", 15));
  for (int id : {IDC_BUSY, IDC_TITLE, IDC_PAGE_FRAME})
    SendMessageW(GetItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_heavyFont.get()), FALSE);
  SetItemText(IDC_TITLE, m_strTitle);
  m_busyBrush.reset(::CreateSolidBrush(RGB(0, 50, 0)));
  SetConvertButton(IDI_CONVERT, 0);
  SetButtonIcon(IDC_PREV, IDI_PREV);
  SendMessageW(GetItem(IDC_CONVERT), WM_SETFONT, reinterpret_cast<WPARAM>(m_heavyFont.get()), FALSE);
  SendMessageW(GetItem(IDC_PREV), WM_SETFONT, reinterpret_cast<WPARAM>(m_heavyFont.get()), FALSE);
  SetButtonIcon(IDC_SEEK_FORWARD, IDI_SEEK_FORWARD);
  SetButtonIcon(IDC_SEEK_BACKWARD, IDI_SEEK_BACKWARD);

  // The title strip lies under the title label and the strip's buttons and
  // never paints over them.
  HWND strip = GetItem(IDC_TITLE_STRIP);
  ::SetWindowLongPtrW(strip, GWL_STYLE, ::GetWindowLongPtrW(strip, GWL_STYLE) | WS_CLIPSIBLINGS);
  ::SetWindowPos(strip, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);

  // The preview frame is black behind the picture. A black rectangle static
  // takes the system's window-frame colour, which Wine makes grey: the frame
  // is a plain static painted through WM_CTLCOLORSTATIC instead.
  HWND previewFrame = GetItem(IDC_PREVIEW_FRAME);
  ::SetWindowLongPtrW(previewFrame, GWL_STYLE, (::GetWindowLongPtrW(previewFrame, GWL_STYLE) & ~SS_TYPEMASK) | SS_LEFT);
  ::InvalidateRect(previewFrame, nullptr, TRUE);

  m_hPreviewArea = GetItem(IDC_PREVIEW_AREA);
  ::SetParent(m_hPreviewArea, previewFrame);

  InstallFilter();
  return TRUE;
}

void CZephraEncoderDlg::OnDestroyed() {
  RemoveFilter();
  EndChildren();
}

void CZephraEncoderDlg::EndChildren() {
  TerminateChild(m_redirPlayer);
  TerminateChild(m_redirEncoder);
  // The reader threads post through m_poster and write into the redirectors:
  // they are stopped and joined before any of that goes away.
  m_redirInfo.ReleaseChild();
  m_redirPlayer.ReleaseChild();
  m_redirEncoder.ReleaseChild();
}

void CZephraEncoderDlg::TerminateChild(CRedirector& redirector) {
  if (HANDLE child = redirector.m_hChildProcess.load()) ::TerminateProcess(child, 0);
}

bool CZephraEncoderDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_ENCODE_FINISHED:
    case WM_PREVIEW_STARTED:
    case WM_PREVIEW_FINISHED:
      if (m_nModalDepth > 0)
        m_deferredMessages.push_back(msg);  // handled once it has closed
      else
        OnReaderMessage(msg);
      return true;
    case WM_DROPFILES:
      AddDroppedFiles(reinterpret_cast<HDROP>(wp));
      return true;
    case WM_TIMER:
      if (wp == kTimerDisplay) {
        UpdateTimeDisplay();
      } else if (wp == kTimerFirstRun) {
        ::KillTimer(m_hWnd, kTimerFirstRun);
        ShowAbout();
      }
      return true;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == IDM_ABOUTBOX) {
        ShowAbout();
        return true;
      }
      return false;
    case WM_LBUTTONDOWN:
      ::SendMessageW(m_hWnd, WM_SYSCOMMAND, 0xF012, 0);
      return true;
    case WM_SHOWWINDOW:
      if (wp) ShowFilePage();
      return false;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      if (m_skins && m_skins->OnOwnerMessage(msg, wp, lp, result)) return true;
      return fw::Dialog::OnMessage(msg, wp, lp, result);
    case WM_PAINT:
      if (::IsIconic(m_hWnd)) {
        PaintIcon();
        return true;
      }
      return false;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(m_hIcon);
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wp);
      HWND ctl = reinterpret_cast<HWND>(lp);
      if (fw::Dialog::OnMessage(msg, wp, lp, result)) return true;
      int id = ::GetDlgCtrlID(ctl);
      if (id == IDC_BUSY) {
        ::SetTextColor(dc, RGB(255, 0, 0));
        ::SetBkColor(dc, RGB(0, 50, 0));
        result = reinterpret_cast<LRESULT>(m_busyBrush.get());
        return true;
      }
      if (id == IDC_PREVIEW_FRAME) {
        result = reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH));
        return true;
      }
      ::SetBkMode(dc, TRANSPARENT);
      if (id == IDC_TITLE) {  // over the title strip's picture
        ::SetTextColor(dc, RGB(255, 255, 255));
        result = reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
        return true;
      }
      result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      return true;
    }
    default:
      return fw::Dialog::OnMessage(msg, wp, lp, result);
  }
}

void CZephraEncoderDlg::OnReaderMessage(UINT msg) {
  switch (msg) {
    case WM_ENCODE_FINISHED:
      OnEncodeFinished();
      break;
    case WM_PREVIEW_STARTED:
      ShowPreviewWindow();
      break;
    case WM_PREVIEW_FINISHED:
      // Only the end of the player now running: a run given up while the
      // next video output was tried may still report its end.
      if (m_redirPlayer.m_bEnded || m_redirPlayer.m_dwThreadId == 0) StopPreview();
      break;
  }
}

void CZephraEncoderDlg::LeaveModal() {
  if (--m_nModalDepth > 0) return;
  // Posted again, not handled here: the code that opened the box acts on
  // its answer first.
  for (UINT msg : m_deferredMessages) ::PostMessageW(m_hWnd, msg, 0, 0);
  m_deferredMessages.clear();
}

bool CZephraEncoderDlg::PreTranslateMessage(MSG& msg) {
  if (msg.message != WM_MOUSEWHEEL) return false;
  HWND player = FindPlayer();
  if (player) {
    short delta = GET_WHEEL_DELTA_WPARAM(msg.wParam);
    ::PostMessageW(player, WM_KEYDOWN, delta == 120 ? VK_LEFT : VK_RIGHT, 0);
  }
  return false;
}

bool CZephraEncoderDlg::OnCommand(UINT id, UINT code, HWND ctl) {
  (void)ctl;
  if (code != BN_CLICKED && code != 0) return false;
  switch (id) {
    case IDC_CONVERT:
      if (m_bProgressShown)
        OnConvertButton();
      else
        BeginConversion();
      return true;
    case IDC_PREV:
      GoToFilePage();
      return true;
    case IDC_CLOSE:
      OnCloseButton();
      return true;
    case IDC_MINIMIZE:
      ::ShowWindow(m_hWnd, SW_MINIMIZE);
      return true;
    case IDC_LOGO:
      OpenWebPage(MakerHomePage());
      return true;
    case IDC_ABOUT:
      ShowAbout();
      return true;
    case IDC_LANGUAGE:
      ShowLanguageMenu();
      return true;
    case IDC_SEEK_FORWARD:
      Seek(true);
      return true;
    case IDC_SEEK_BACKWARD:
      Seek(false);
      return true;
    default:
      return OnLanguageCommand(id);
  }
}

bool CZephraEncoderDlg::OnNotify(NMHDR* hdr, LRESULT& result) {
  if (hdr->hwndFrom != m_hList) return false;
  if (hdr->code == NM_DBLCLK) {
    TogglePreview();
    return true;
  }
  if (hdr->code == LVN_KEYDOWN) {
    auto* key = reinterpret_cast<NMLVKEYDOWN*>(hdr);
    if (key->wVKey == VK_INSERT) {
      AddFilesDialog();
    } else if (key->wVKey == VK_DELETE) {
      int sel = ListView_GetNextItem(m_hList, -1, LVNI_SELECTED);
      if (sel >= 0) ListView_DeleteItem(m_hList, sel);
    }
    result = 0;
    return true;
  }
  return false;
}

void CZephraEncoderDlg::PaintIcon() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
  ::DrawIcon(dc, (rc.right - rc.left - cx + 1) / 2, (rc.bottom - rc.top - cy + 1) / 2, m_hIcon);
  ::EndPaint(m_hWnd, &ps);
}

std::wstring CZephraEncoderDlg::ProgramFolder() const {
  std::wstring folder = m_strAppFolder;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

int CZephraEncoderDlg::Ask(UINT id, UINT type) { return ShowMessageBox(fw::LoadStr(id), type); }

int CZephraEncoderDlg::ShowMessageBox(const std::wstring& text, UINT type) {
  fw::App* app = fw::App::Current();
  std::wstring caption = app ? app->AppName() : m_strTitle;
  ModalScope modal(*this);
  return ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), type);
}

void CZephraEncoderDlg::SetBusy(bool busy) {
  HWND label = GetItem(IDC_BUSY);
  if (busy) {
    ::EnableWindow(m_hWnd, FALSE);
    ::SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::UpdateWindow(label);
  } else {
    ::EnableWindow(m_hWnd, TRUE);
    ::ShowWindow(label, SW_HIDE);
  }
}

void CZephraEncoderDlg::AttachSkins() { m_skins.reset(ControlSkins::ForMainWindow(*this)); }

bool CZephraEncoderDlg::OnLanguageCommand(UINT id) {
  CZephraEncoderApp* app = CZephraEncoderApp::Instance();
  if (!app || !CZephraEncoderApp::IsLanguageCommand(id)) return false;
  // The new copy of the program is on its way: this one ends.
  if (app->OnLanguageCommand(id) == CZephraEncoderApp::LanguageCommand::kChanged) CloseWindow();
  return true;
}

void CZephraEncoderDlg::ShowAbout() {
  ModalScope modal(*this);
  m_skins->ShowAbout(m_hWnd, m_strBuildText);
}

void CZephraEncoderDlg::ShowLanguageMenu() {
  POINT cursor;
  ::GetCursorPos(&cursor);
  ModalScope modal(*this);
  m_skins->TrackLanguageMenu(m_hWnd, cursor);
}

// ---- the file list ----

void CZephraEncoderDlg::AddFile(const std::wstring& path) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = ListView_GetItemCount(m_hList);
  item.pszText = const_cast<wchar_t*>(path.c_str());
  int index = ListView_InsertItem(m_hList, &item);
  if (index < 0) return;
  ListView_SetItemState(m_hList, index, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetCheckState(m_hList, index, TRUE);
}

void CZephraEncoderDlg::AddDroppedFiles(HDROP drop) {
  UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    wchar_t path[MAX_PATH + 1] = {};
    if (::DragQueryFileW(drop, i, path, MAX_PATH + 1) == 0) continue;
    if (IsAcceptedVideoPath(path)) AddFile(path);
  }
  ::DragFinish(drop);
}

void CZephraEncoderDlg::AddFilesDialog() {
  // Room for a real multi-selection: a dozen long names overflow the
  // customary 260 characters, and the dialog then returns nothing.
  std::vector<wchar_t> buffer(64 * 1024, L'\0');
  static const wchar_t kFilter[] =
      L"Movie Files(*.avi,*.asf,*.wmv,*.mpg,*.mpx,*.tp,*.ts,*.mkv)\0"
      L"*.avi;*.asf;*.wmv;*.mpg;*.mp*;*.ts;*.tp;*.mkv\0"
      L"All Files(*.*)\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
              OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  {
    ModalScope modal(*this);
    if (!::GetOpenFileNameW(&ofn)) return;
  }
  const wchar_t* p = buffer.data();
  std::wstring first = p;
  p += first.size() + 1;
  if (*p == L'\0') {  // one file: its full path
    AddFile(first);
    return;
  }
  for (; *p; p += wcslen(p) + 1) AddFile(JoinFolder(first, p));
}

void CZephraEncoderDlg::OpenOutputFolder() {
  if (m_strOutputFolder.empty()) m_strOutputFolder = L"C:\\";
  ::ShellExecuteW(m_hWnd, L"explore", m_strOutputFolder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CZephraEncoderDlg::UpdateTimeDisplay() {
  int position = m_redirPlayer.m_nPosition;
  if (position < 0) position = 0;
  m_nPosition = position;
  if (!m_bConverting) ::SendMessageW(GetItem(IDC_POSITION), TBM_SETPOS, TRUE, position);
  std::wstring text = TimeDisplayText(position, m_nLength);
  if (m_bConverting) {
    int percent = m_redirEncoder.m_nPercent;
    ::SendMessageW(m_step3.Progress(), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    text = PercentText(percent);
  }
  SetItemText(IDC_TIME, text);
}

// ---- pages ----

void CZephraEncoderDlg::PlacePage(fw::Dialog& show, fw::Dialog& hide) {
  ::ShowWindow(hide.GetSafeHwnd(), SW_HIDE);
  // The page rectangle is measured from the window's outer corner; the page
  // is a child, placed in client coordinates.
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  int x = m_rcPage.left - (origin.x - window.left), y = m_rcPage.top - (origin.y - window.top);
  ::SetWindowPos(show.GetSafeHwnd(), HWND_TOP, x, y, m_rcPage.right, m_rcPage.bottom, SWP_SHOWWINDOW);
}

void CZephraEncoderDlg::ShowFilePage() {
  if (!m_step1.GetSafeHwnd()) return;
  PlacePage(m_step1, m_step3);
  m_bProgressShown = false;
}

void CZephraEncoderDlg::ShowProgressPage() {
  PlacePage(m_step3, m_step1);
  m_bProgressShown = true;
}

void CZephraEncoderDlg::SetButtonIcon(int id, UINT icon) { m_skins->SetIcon(id, icon); }

void CZephraEncoderDlg::SetConvertButton(UINT icon, UINT text) {
  SetButtonIcon(IDC_CONVERT, icon);
  if (text) SetItemText(IDC_CONVERT, fw::LoadStr(text));
}

void CZephraEncoderDlg::GoToFilePage() {
  if (m_bProgressShown && m_bConverting) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    AppendLogString(IDS_CONVERSION_CANCELED);
    StopConversion();
  }
  ::EnableWindow(GetItem(IDC_PREV), FALSE);
  SetItemText(IDC_PAGE_FRAME, fw::LoadStr(IDS_STEP1));
  SetConvertButton(IDI_CONVERT, IDS_CONVERT);
  m_bFinished = false;
  ShowFilePage();
}

void CZephraEncoderDlg::CloseWindow() { EndDialog(IDCANCEL); }

void CZephraEncoderDlg::OnCloseButton() {
  if (m_bProgressShown && m_bConverting) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    StopConversion();
  }
  CloseWindow();
}

// ---- the conversion queue ----

int CZephraEncoderDlg::UpdateQualityIndex() {
  m_step1.UpdateData();
  return m_step1.m_nQuality;
}

void CZephraEncoderDlg::SetProgressRange(int low, int high) {
  ::SendMessageW(m_step3.Progress(), PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void CZephraEncoderDlg::SetProgressPos(int pos) {
  ::SendMessageW(m_step3.Progress(), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void CZephraEncoderDlg::ShowReinstallMessage() { Ask(IDS_REINSTALL, MB_OK); }

void CZephraEncoderDlg::BeginConversion() {
  ::EnableWindow(GetItem(IDC_PREV), TRUE);
  SetConvertButton(IDI_STOP, IDS_STOP);
  SetItemText(IDC_PAGE_FRAME, fw::LoadStr(IDS_STEP2));
  ::EnableWindow(m_hList, FALSE);
  StopPreview();
  m_nCurIndex = 0;
  m_nConverted = 0;
  ::EnableWindow(GetItem(IDC_LANGUAGE), FALSE);
  m_bConverting = true;
  ConvertNext();
  ShowProgressPage();
}

void CZephraEncoderDlg::ConvertNext() {
  while (m_nCurIndex < ListView_GetItemCount(m_hList)) {
    if (ListView_GetCheckState(m_hList, m_nCurIndex)) {
      wchar_t buf[MAX_PATH * 4] = {};
      ListView_GetItemText(m_hList, m_nCurIndex, 0, buf, static_cast<int>(std::size(buf)));
      std::wstring path = buf;
      AppendLog(fw::Format(fw::LoadStr(IDS_FILE_CONVERTING).c_str(), FileNameOf(path).c_str()));
      SetBusy(true);
      int r = StartConversion(path, m_redirInfo, m_redirEncoder, *this, m_strAppFolder);
      if (r == kConversionStarted) {
        SetBusy(false);
        return;
      }
      AppendLogString(IDS_UNSUPPORTED_FILE);
      SetBusy(false);
    }
    ++m_nCurIndex;
  }
  std::wstring summary = fw::Format(fw::LoadStr(IDS_FILES_CONVERTED).c_str(), m_nConverted);
  AppendLog(summary);
  m_bFinished = true;
  m_bConverting = false;
  ::EnableWindow(m_hList, TRUE);
  ::EnableWindow(GetItem(IDC_LANGUAGE), TRUE);
  SetConvertButton(IDI_EXIT, IDS_EXIT);
  m_step3.UpdateData();
  if (m_nConverted > 0 && m_step3.m_bShutdown) {
    if (zephra::ShutdownSystem(fw::LoadStr(IDS_SHUTDOWN)) &&
        Ask(IDS_ABORT_SHUTDOWN, MB_YESNO | MB_ICONQUESTION) == IDYES)
      zephra::CancelShutdown();
  } else {
    ShowMessageBox(summary, MB_OK);
  }
}

void CZephraEncoderDlg::OnEncodeFinished() {
  if (!m_bConverting) return;
  if (m_redirEncoder.m_bSucceeded) {
    m_redirEncoder.m_nPercent = 100;
    AppendLogString(IDS_OK);
  } else {
    AppendLogString(IDS_FAILED);
  }
  ListView_SetCheckState(m_hList, m_nCurIndex, FALSE);
  ++m_nConverted;
  ::Sleep(1000);
  ConvertNext();
}

void CZephraEncoderDlg::StopConversion() {
  m_bConverting = false;
  ::EnableWindow(m_hList, TRUE);
  ::EnableWindow(GetItem(IDC_LANGUAGE), TRUE);
  TerminateChild(m_redirEncoder);
}

void CZephraEncoderDlg::OnConvertButton() {
  if (!m_bFinished) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    SetConvertButton(IDI_EXIT, IDS_EXIT);
    AppendLogString(IDS_CONVERSION_CANCELED);
    m_bFinished = true;
    StopConversion();
    return;
  }
  if (m_bConverting) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    StopConversion();
  }
  CloseWindow();
}

void CZephraEncoderDlg::AppendLog(const std::wstring& text) {
  HWND log = m_step3.Log();
  int end = ::GetWindowTextLengthW(log);
  ::SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
  ::SendMessageW(log, EM_SCROLLCARET, 0, 0);
  ::SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  ::SendMessageW(log, EM_LINESCROLL, 0, 10);
  ::RedrawWindow(m_step3.GetSafeHwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CZephraEncoderDlg::AppendLogString(UINT id) { AppendLog(fw::LoadStr(id)); }

// ---- the preview ----

HWND CZephraEncoderDlg::FindPlayer() const {
  return ::FindWindowExW(m_hPreviewArea, nullptr, kPlayerWindow, kPlayerWindow);
}

void CZephraEncoderDlg::TogglePreview() {
  int selected = ListView_GetNextItem(m_hList, -1, LVNI_SELECTED);
  SetBusy(true);
  if (m_step1.m_bPreviewing) {
    StopPreview();
  } else if (selected >= 0) {
    wchar_t buf[MAX_PATH * 4] = {};
    ListView_GetItemText(m_hList, selected, 0, buf, static_cast<int>(std::size(buf)));
    StartPreview(buf);
    if (m_redirPlayer.m_pi.dwThreadId != 0) {
      for (int pauses = 0; !m_redirPlayer.m_bVideoOutputOpened; ++pauses) {
        // The player's end, or its reader gone (nothing more can come).
        if (m_redirPlayer.m_bEnded || m_redirPlayer.m_dwThreadId == 0) break;
        if (pauses == 101) {
          TerminateChild(m_redirPlayer);
          Ask(IDS_VIDEO_UNSUPPORTED, MB_OK);
          break;
        }
        ::Sleep(100);
      }
      if (m_redirPlayer.m_bVideoOutputOpened) {
        m_step1.m_bPreviewing = true;
        m_step1.SetPreviewText(fw::LoadStr(IDS_STOP_PREVIEW));
      }
    }
  }
  SetBusy(false);
}

void CZephraEncoderDlg::StartPreview(const std::wstring& path) {
  wchar_t windows[MAX_PATH + 1] = {};
  UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
  if (n > MAX_PATH) windows[0] = L'\0';
  std::wstring folder = ProgramFolder();

  // Identification, bounded as a conversion's identification is.
  if (IsQuotablePath(path) && IsQuotablePath(folder)) IdentifyVideo(m_strAppFolder, path, m_redirInfo);
  m_nLength = m_redirInfo.m_nLength < 0 ? 0 : m_redirInfo.m_nLength.load();
  HWND slider = GetItem(IDC_POSITION);
  ::SendMessageW(slider, TBM_SETRANGEMIN, FALSE, 0);
  ::SendMessageW(slider, TBM_SETRANGEMAX, FALSE, m_nLength);
  if (!IsQuotablePath(path) || !IsQuotablePath(folder)) return;

  HWND area = m_hPreviewArea;
  for (const wchar_t* output : kVideoOutputs) {
    std::wstring command = fw::Format(
        L"\"%s\\bin\\mplayer.exe\" -font \"%s\\Fonts\\gulim.ttc\" -vo %s -vf scale -subcp cp949 "
        L"-osdlevel 0 -wid %d \"%s\"",
        folder.c_str(), windows, output, static_cast<int>(reinterpret_cast<INT_PTR>(area)),
        path.c_str());
    ::ShowWindow(area, SW_HIDE);
    m_redirPlayer.m_pi.dwThreadId = 0;
    m_redirPlayer.ReleaseChild();
    m_redirPlayer.m_pOwner = nullptr;
    m_redirPlayer.Reset();
    m_redirPlayer.m_pOwner = &m_poster;
    m_redirPlayer.StartChild(command);
    for (int i = 0; i < 20 && m_redirPlayer.m_pi.dwThreadId == 0; ++i) ::Sleep(100);
    for (int i = 0; i < 30 && !m_redirPlayer.m_bVideoOutputOpened; ++i) ::Sleep(100);
    if (m_redirPlayer.m_pi.dwThreadId == 0) continue;
    if (m_redirPlayer.m_bVideoOutputUsable) break;
    TerminateChild(m_redirPlayer);
  }
}

void CZephraEncoderDlg::ShowPreviewWindow() {
  RECT frame;
  ::GetClientRect(GetItem(IDC_PREVIEW_FRAME), &frame);
  if (!FindPlayerWindow()) return;
  PreviewPlace place =
      FitPreview(frame.right, frame.bottom, m_redirInfo.m_nWidth, m_redirInfo.m_nHeight);
  HWND area = m_hPreviewArea;
  ::MoveWindow(area, place.x, place.y, place.width, place.height, TRUE);
  ::ShowWindow(area, SW_SHOW);
}

bool CZephraEncoderDlg::FindPlayerWindow() {
  m_hPlayerWnd = nullptr;
  for (int look = 0; look < 100 && !m_hPlayerWnd; ++look) {
    m_hPlayerWnd = FindPlayer();
    if (!m_hPlayerWnd) ::Sleep(100);
  }
  if (m_hPlayerWnd) return true;
  TerminateChild(m_redirPlayer);
  Ask(IDS_REINSTALL, MB_OK);
  return false;
}

void CZephraEncoderDlg::StopPreview() {
  for (int look = 0;; ++look) {
    m_hPlayerWnd = FindPlayer();
    if (!m_hPlayerWnd) break;
    if (look == kStopPreviewLooks) {  // it does not listen: end it
      TerminateChild(m_redirPlayer);
      break;
    }
    ::PostMessageW(m_hPlayerWnd, WM_CHAR, L'q', 0);
    ::Sleep(1);
  }
  ::MoveWindow(m_hPreviewArea, 0, 0, 0, 0, TRUE);
  m_step1.SetPreviewText(fw::LoadStr(IDS_PREVIEW));
  m_step1.m_bPreviewing = false;
}

void CZephraEncoderDlg::Seek(bool forward) {
  for (int look = 0; look < 5; ++look) {
    if (HWND player = FindPlayer()) {
      ::PostMessageW(player, WM_KEYDOWN, forward ? VK_RIGHT : VK_LEFT, 0);
      return;
    }
    ::Sleep(1);
  }
}
