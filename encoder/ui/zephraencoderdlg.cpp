/*
 * Runs the main window by turning clicks, keys, timers and drops into calls on the file list, the
 * queue and the preview. Reader threads reach it only through messages posted to the window; these
 * go to OnReaderMessage, or wait in m_deferredMessages while a ModalScope is alive. The queue's
 * m_bConverting and m_bFinished, with m_bProgressShown, decide what the Convert, Prev and Close
 * buttons do. OnInitDialog must have run before the pages, the skins or the preview are used, and
 * EndChildren must run before the members go.
 */
#include "encoder/ui/zephraencoderdlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include "encoder/app/appfolder.h"
#include "encoder/app/versiontitle.h"
#include "encoder/app/weblinks.h"
#include "encoder/app/zephraencoderapp.h"
#include "encoder/res/resource.h"
#include "encoder/ui/previewfit.h"
#include "fw/app.h"
#include "fw/dropfiles.h"
#include "fw/place.h"
#include "fw/resources.h"

namespace {

const UINT_PTR kTimerDisplay = 1, kTimerFirstRun = 2;

}  // namespace

// Members are initialised in the order the header declares them, not the order written here. The
// folder, the poster, both pages and the file list are declared ahead of the queue and the
// preview, which receive them; keep it so when moving a declaration.
CZephraEncoderDlg::CZephraEncoderDlg(HWND parent)
    : fw::Dialog(IDD_ZEPHRAENCODER_DIALOG, parent),
      m_strAppFolder(GetAppFolder()),
      m_step1(*this),
      m_step3(*this),
      m_queue(*this, m_files, m_step1, m_step3, m_poster, m_strAppFolder),
      m_preview(*this, m_step1, m_poster, m_strAppFolder) {}

// Takes the same steps as OnDestroyed, so Detach and EndChildren have to bear being run twice. The
// body runs while all members are still alive, which the reader threads need.
CZephraEncoderDlg::~CZephraEncoderDlg() {
  m_preview.Detach();
  EndChildren();
}

BOOL CZephraEncoderDlg::OnInitDialog() {
  // Comes first so that the poster knows its window before any part can start a reader thread.
  m_poster.SetWindow(m_hWnd);

  fw::tstring about = fw::LoadStr(IDS_ABOUTBOX);
  // FALSE asks for this window's own copy of the system menu, so the added entry does not show up
  // in other windows.
  if (HMENU sys = ::GetSystemMenu(m_hWnd, FALSE); sys && !about.empty()) {
    ::AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(sys, MF_STRING, IDM_ABOUTBOX, about.c_str());
  }
  m_hIcon = fw::LoadIconRes(IDR_MAINFRAME);
  SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // SetButtonIcon and ShowAbout use m_skins without testing it, so this has to stay ahead of the
  // icon calls below and of the first-run timer.
  AttachSkins();

  fw::AcceptDroppedFiles(m_hWnd);
  m_files.Attach(GetItem(IDC_FILE_LIST), fw::LoadStr(IDS_FILE_NAME));

  VersionTitle version = ComposeVersionTitle();
  m_strTitle = version.title;
  m_strBuildText = version.build;
  SetWindowText(m_strTitle);

  RECT frame, window;
  ::GetWindowRect(GetItem(IDC_PAGE_FRAME), &frame);
  ::GetWindowRect(m_hWnd, &window);
  // Right and bottom hold a width and a height. With the window at (300, 100) and the frame from
  // (700, 150) to (1100, 500), this gives {400, 50, 400, 350}.
  m_rcPage = {frame.left - window.left, frame.top - window.top, frame.right - frame.left,
              frame.bottom - frame.top};

  m_step1.Create(m_hWnd);
  m_step3.Create(m_hWnd);
  ShowFilePage();

  SetTimer(kTimerDisplay, 1000);
  if (m_bFirstRun) SetTimer(kTimerFirstRun, 500);

  // WM_SETFONT does not hand the font over: the controls go on using this handle, so m_heavyFont
  // keeps it for as long as the dialog object lives.
  m_heavyFont.reset(PageTexts::MakeFont(L"Arial", 15));
  for (int id : {IDC_BUSY, IDC_TITLE, IDC_PAGE_FRAME})
    SendMessageW(GetItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_heavyFont.get()), FALSE);
  SetItemText(IDC_TITLE, m_strTitle);
  SetConvertButton(IDI_CONVERT, 0);
  SetButtonIcon(IDC_PREV, IDI_PREV);
  for (int id : {IDC_CONVERT, IDC_PREV})
    SendMessageW(GetItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_heavyFont.get()), FALSE);
  SetButtonIcon(IDC_SEEK_FORWARD, IDI_SEEK_FORWARD);
  SetButtonIcon(IDC_SEEK_BACKWARD, IDI_SEEK_BACKWARD);

  // The title strip lies under the title label and the strip's buttons and
  // never paints over them.
  HWND strip = GetItem(IDC_TITLE_STRIP);
  ::SetWindowLongPtrW(strip, GWL_STYLE, ::GetWindowLongPtrW(strip, GWL_STYLE) | WS_CLIPSIBLINGS);
  ::SetWindowPos(strip, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);

  m_preview.Attach(GetItem(IDC_PREVIEW_FRAME), GetItem(IDC_PREVIEW_AREA), GetItem(IDC_POSITION));
  return TRUE;
}

void CZephraEncoderDlg::OnDestroyed() {
  m_preview.Detach();
  EndChildren();
}

// Both children are ended before the first wait for a reader, so neither reader is waited for
// while its child is still left running.
void CZephraEncoderDlg::EndChildren() {
  m_preview.TerminateChild();
  m_queue.TerminateChild();
  // The reader threads post through m_poster and write into the redirectors:
  // they are stopped and joined before any of that goes away.
  m_preview.ReleaseReaders();
  m_queue.ReleaseReaders();
}

// ---- routing ----

bool CZephraEncoderDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_ENCODE_FINISHED:
    case WM_PREVIEW_STARTED:
    case WM_PREVIEW_FINISHED:
      // Only the message number is kept, and LeaveModal posts it again with zero parameters. A
      // reader message that needed its wp or lp would lose them here.
      if (m_nModalDepth > 0)
        m_deferredMessages.push_back(msg);  // handled once it has closed
      else
        OnReaderMessage(msg);
      return true;
    case WM_DROPFILES:
      m_files.AddDropped(reinterpret_cast<HDROP>(wp));
      return true;
    case WM_SYSCOMMAND:
      // The low four bits belong to Windows and are masked off before the comparison.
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
      // Windows can send WM_MEASUREITEM while the dialog's controls are being created, before
      // OnInitDialog has made the skins, hence the null test.
      if (m_skins && m_skins->OnOwnerMessage(msg, wp, lp, result)) return true;
      return fw::Dialog::OnMessage(msg, wp, lp, result);
    case WM_PAINT:
      return fw::PaintMinimizedIcon(m_hWnd, m_hIcon);
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(m_hIcon);
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wp);
      HWND ctl = reinterpret_cast<HWND>(lp);
      if (fw::Dialog::OnMessage(msg, wp, lp, result)) return true;
      // (The title and the busy label colour themselves: skins.cpp.)
      if (::GetDlgCtrlID(ctl) == IDC_PREVIEW_FRAME) {
        // Stock and system colour brushes belong to Windows: they can be returned for each message
        // without being freed.
        result = reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH));
        return true;
      }
      ::SetBkMode(dc, TRANSPARENT);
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
      m_queue.OnEncodeFinished();
      break;
    case WM_PREVIEW_STARTED:
      m_preview.OnPlayerStarted();
      break;
    case WM_PREVIEW_FINISHED:
      m_preview.OnPlayerFinished();
      break;
  }
}

void CZephraEncoderDlg::LeaveModal() {
  // Only the outermost scope releases the messages: with two open, the first to close leaves the
  // depth at 1 and returns.
  if (--m_nModalDepth > 0) return;
  // Posted again, not handled here: the code that opened the box acts on
  // its answer first.
  for (UINT msg : m_deferredMessages) ::PostMessageW(m_hWnd, msg, 0, 0);
  m_deferredMessages.clear();
}

void CZephraEncoderDlg::OnTimer(UINT_PTR id) {
  if (id == kTimerDisplay) {
    UpdateTimeDisplay();
  } else if (id == kTimerFirstRun) {
    // Stopped before the box opens, because the box's own message loop dispatches timers too and
    // the next tick would open a second one.
    KillTimer(kTimerFirstRun);
    ShowAbout();
  }
}

bool CZephraEncoderDlg::OnCommand(UINT id, UINT code, HWND ctl) {
  (void)ctl;
  // BN_CLICKED is 0, the code a menu choice also carries, so both pass; an accelerator's code of 1
  // does not.
  if (code != BN_CLICKED && code != 0) return false;
  switch (id) {
    case IDC_CONVERT:
      if (m_bProgressShown)
        OnStopOrExit();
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
      m_preview.Seek(true);
      return true;
    case IDC_SEEK_BACKWARD:
      m_preview.Seek(false);
      return true;
    default:
      return OnLanguageCommand(id);
  }
}

bool CZephraEncoderDlg::OnNotify(NMHDR* hdr, LRESULT& result) {
  if (hdr->hwndFrom != m_files.Handle()) return false;
  if (hdr->code == NM_DBLCLK) {
    TogglePreview();
    return true;
  }
  if (hdr->code == LVN_KEYDOWN) {
    auto* key = reinterpret_cast<NMLVKEYDOWN*>(hdr);
    if (key->wVKey == VK_INSERT)
      AddFilesDialog();
    else if (key->wVKey == VK_DELETE)
      m_files.DeleteSelected();
    result = 0;
    return true;
  }
  return false;
}

// ---- what the parts ask of the window ----

int CZephraEncoderDlg::Ask(UINT id, UINT type) { return ShowMessageBox(fw::LoadStr(id), type); }

// The box's answer is taken before the ModalScope ends, so the held messages are posted only after
// it is known. Without a running fw::App the window title serves as caption.
int CZephraEncoderDlg::ShowMessageBox(const std::wstring& text, UINT type) {
  fw::App* app = fw::App::Current();
  std::wstring caption = app ? app->AppName() : m_strTitle;
  ModalScope modal(*this);
  return ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), type);
}

// A plain switch, not a count: one SetBusy(false) enables the window however many calls came
// before. UpdateWindow paints the label at once, since the caller may keep the message loop
// waiting.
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

// Undoes what BeginConversion disabled: the file list and the language button.
void CZephraEncoderDlg::OnQueueStopped() {
  m_files.Enable(true);
  ::EnableWindow(GetItem(IDC_LANGUAGE), TRUE);
}

void CZephraEncoderDlg::OnQueueEnded() { SetConvertButton(IDI_EXIT, IDS_EXIT); }

HWND CZephraEncoderDlg::PageFrame() const { return GetItem(IDC_PAGE_FRAME); }

void CZephraEncoderDlg::AddFilesDialog() {
  std::vector<std::wstring> paths;
  {
    ModalScope modal(*this);
    paths = ChooseVideoFiles(m_hWnd);
  }
  for (const std::wstring& path : paths) m_files.Add(path);
}

// A running preview is stopped whatever is selected. With none running and nothing selected (-1),
// nothing happens.
void CZephraEncoderDlg::TogglePreview() {
  int selected = m_files.Selected();
  SetBusy(true);
  if (m_preview.IsPlaying())
    m_preview.Stop();
  else if (selected >= 0)
    m_preview.Play(m_files.PathAt(selected));
  SetBusy(false);
}

void CZephraEncoderDlg::OpenOutputFolder() {
  // A reference, so the fallback folder set below stays in the queue after this call.
  std::wstring& folder = m_queue.m_strOutputFolder;
  if (folder.empty()) folder = L"C:\\";
  ::ShellExecuteW(m_hWnd, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- the time label ----

void CZephraEncoderDlg::UpdateTimeDisplay() {
  int position = m_preview.Position();
  if (position < 0) position = 0;
  m_nPosition = position;
  bool converting = m_queue.m_bConverting;
  if (!converting) ::SendMessageW(GetItem(IDC_POSITION), TBM_SETPOS, TRUE, position);
  std::wstring text = TimeDisplayText(position, m_nLength);
  // While converting, the percentage replaces the times: position 61 of length 3725 reads
  // 00:01:01/01:02:05, and 42 percent reads " 42%".
  if (converting) {
    int percent = m_queue.Percent();
    ::SendMessageW(m_step3.Progress(), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    text = PercentText(percent);
  }
  SetItemText(IDC_TIME, text);
}

// ---- pages and the Convert button ----

void CZephraEncoderDlg::PlacePage(fw::Dialog& show, fw::Dialog& hide) {
  ::ShowWindow(hide.GetSafeHwnd(), SW_HIDE);
  // The page rectangle is measured from the window's outer corner; the page
  // is a child, placed in client coordinates.
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  // Subtracts the border between the window's corner and its client area: with a client origin 3
  // pixels in, a page left of 400 becomes 397.
  int x = m_rcPage.left - (origin.x - window.left), y = m_rcPage.top - (origin.y - window.top);
  ::SetWindowPos(show.GetSafeHwnd(), HWND_TOP, x, y, m_rcPage.right, m_rcPage.bottom,
                 SWP_SHOWWINDOW);
}

void CZephraEncoderDlg::ShowFilePage() {
  // WM_SHOWWINDOW also leads here and may come before the page has been created.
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
  if (m_bProgressShown && m_queue.m_bConverting) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    m_queue.AppendLogString(IDS_CONVERSION_CANCELED);
    m_queue.Stop();
  }
  ::EnableWindow(GetItem(IDC_PREV), FALSE);
  SetItemText(IDC_PAGE_FRAME, fw::LoadStr(IDS_STEP1));
  SetConvertButton(IDI_CONVERT, IDS_CONVERT);
  // OnStopOrExit takes this flag as leave to close the window, so it must not stay set once the
  // button reads Convert again.
  m_queue.m_bFinished = false;
  ShowFilePage();
}

// The button and labels are set before Begin, so that if the queue ends within that call, the Exit
// caption from OnQueueEnded is not overwritten with Stop. The preview is stopped before the queue
// starts.
void CZephraEncoderDlg::BeginConversion() {
  ::EnableWindow(GetItem(IDC_PREV), TRUE);
  SetConvertButton(IDI_STOP, IDS_STOP);
  SetItemText(IDC_PAGE_FRAME, fw::LoadStr(IDS_STEP2));
  m_files.Enable(false);
  m_preview.Stop();
  ::EnableWindow(GetItem(IDC_LANGUAGE), FALSE);
  m_queue.Begin();
  ShowProgressPage();
}

void CZephraEncoderDlg::OnStopOrExit() {
  // An unfinished queue is cancelled and the window stays open with the button as Exit; it takes
  // another click, with m_bFinished set, to close it.
  if (!m_queue.m_bFinished) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    SetConvertButton(IDI_EXIT, IDS_EXIT);
    m_queue.Cancel();
    return;
  }
  if (m_queue.m_bConverting) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    m_queue.Stop();
  }
  CloseWindow();
}

void CZephraEncoderDlg::CloseWindow() { EndDialog(IDCANCEL); }

// Unlike the Stop button, a Yes here stops the queue and closes the window in one go. On the file
// page, or with no conversion running, it closes without asking.
void CZephraEncoderDlg::OnCloseButton() {
  if (m_bProgressShown && m_queue.m_bConverting) {
    if (Ask(IDS_CONVERSION_NOT_COMPLETE, MB_YESNO) != IDYES) return;
    m_queue.Stop();
  }
  CloseWindow();
}

// ---- language and about ----

void CZephraEncoderDlg::AttachSkins() { m_skins.reset(ControlSkins::ForMainWindow(*this)); }

// True means the id was a language command, even if the language did not change; false leaves the
// command unhandled.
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
  // The menu runs its own message loop, so reader messages are held back until it has closed.
  ModalScope modal(*this);
  m_skins->TrackLanguageMenu(m_hWnd, cursor);
}
