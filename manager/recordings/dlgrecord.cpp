/*
 * Runs the page that lists, plays and saves a device's recordings. Button clicks and the watch
 * timer hand work to m_jobs, with g_nWorkState deciding which clicks count, and the jobs report
 * back through the view methods near the end. Updates that may come from a worker go through
 * RunOnWindowThread, which sends them to the window and waits, while read progress is posted so
 * that a transfer need not wait for the drawing. The watch, information and clock timers are
 * stopped on a tick and started again when its work is done. Destruction stops playback and
 * timers, then waits for the jobs.
 */
#include "manager/recordings/dlgrecord.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>

#include "common/trace.h"
#include "fw/app.h"
#include "fw/menu.h"
#include "fw/resources.h"
#include "manager/background/xbrowseforfolder.h"
#include "manager/device/driver_version.h"
#include "manager/recordings/workstate.h"
#include "manager/shell/showmessage.h"

using vt::CoreTrace;

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
// The pointer leads to the sender's own function object, which stays alive because SendMessage
// does not return until it has run. Posting this message would leave the pointer dangling.
constexpr UINT kRunMessage = WM_APP + 0x52;       // LPARAM: std::function<void()>*
constexpr UINT kProgressMessage = WM_APP + 0x53;  // show m_nProgress
constexpr size_t kStatusChars = 512;

// The link's transfer failures: a message box without owner, default caption.
void ShowLinkMessageBox(const char* text) { MessageBoxA(nullptr, text, nullptr, MB_OK); }

// Bitmap pairs (mouse over, mouse away).
struct Pair {
  UINT in, out;
};
constexpr Pair kListPairs[3] = {{181, 181}, {173, 183}, {181, 181}};  // by ButtonLook
constexpr Pair kSavePairs[3] = {{179, 179}, {178, 186}, {179, 179}};
constexpr Pair kNextPairs[3] = {{176, 184}, {176, 184}, {177, 177}};
constexpr Pair kPlayIdle = {174, 185}, kPlayPlaying = {182, 187};

void SetPair(CBtnST& button, Pair p) { button.LoadImagePair(p.in, kMagenta, p.out, kMagenta); }

// A RECT is passed as two points, so both corners go from screen to page coordinates in one call.
RECT ChildRect(HWND page, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The controls ArrangeControls moves, in its order.
constexpr int kArranged[12] = {1016, 1015, 1028, 1029, 1025, 1024,
                               1027, 1018, 1022, 1026, 1017, 1021};

}  // namespace

CDlgRecord::CDlgRecord(HWND parent) : CDialogVTM(parent), m_jobs(*this) {}

CDlgRecord::~CDlgRecord() {
  // Destroyed here, while this class still answers the window's messages.
  if (m_hWnd) DestroyWindow(m_hWnd);
  // OnDestroy has already waited if there was a window. This wait covers a page whose window was
  // never created.
  m_jobs.WaitForJobs();
}

BOOL CDlgRecord::OnInitDialog() {
  CDialogVTM::OnInitDialog();
  AttachItem(kSave, m_btnSave);
  AttachItem(kList, m_btnList);
  AttachItem(kPlay, m_btnPlay);
  AttachItem(kNext, m_btnNext);
  AttachItem(kProgress, m_progress);

  // The list: check boxes, full-row select, "Number" and "Title".
  HWND list = ListView();
  ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  RECT client{};
  GetClientRect(list, &client);
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = 80;
  column.pszText = const_cast<char*>("Number");
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  column.cx = client.right - 80;
  column.pszText = const_cast<char*>("Title");
  SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));

  SetPair(m_btnList, kListPairs[LOOK_IDLE]);
  SetPair(m_btnPlay, kPlayIdle);
  SetPair(m_btnNext, kNextPairs[LOOK_IDLE]);
  SetPair(m_btnSave, kSavePairs[LOOK_IDLE]);
  for (CBtnST* b : {&m_btnList, &m_btnPlay, &m_btnNext, &m_btnSave}) {
    b->SetText("");  // the pictures carry the labels
    b->FitToImage();
    b->SetFlatBorder(false, true);
    b->SetFlatFocusRect(false, true);
  }

  // Captured after the buttons have been fitted, so the stored sizes and margins are those of the
  // finished page. The second call then places the controls from them.
  ArrangeControls(true);
  ArrangeControls(false);

  SetLinkMessageHandler(ShowLinkMessageBox);
  m_nShownItem = -1;
  g_nWorkState = WS_IDLE;
  SendMessage(m_progress.GetSafeHwnd(), PBM_SETRANGE, 0, MAKELPARAM(0, 100));

  // Without the driver no timer is started and the four buttons are hidden, so neither a click nor
  // a watch tick can begin a job.
  if (CheckDriverVersion()) {
    StartTimer(kWatchTimer);
    StartTimer(kInfoTimer);
    SetStatusText(" ");
  } else {
    for (CBtnST* b : {&m_btnList, &m_btnPlay, &m_btnNext, &m_btnSave}) b->Show(false);
    SetStatusText("Usb Drvier Not Installed.");
  }
  return TRUE;
}

bool CDlgRecord::CheckDriverVersion() { return ::CheckDriverVersion(); }

// --- messages -----------------------------------------------------------------

bool CDlgRecord::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case kRunMessage:
      (*reinterpret_cast<const std::function<void()>*>(lp))();
      result = 0;
      return true;
    case kProgressMessage:
      ShowReadProgress(false);
      result = 0;
      return true;
    case WM_SIZE:
      CDialogVTM::OnMessage(msg, wp, lp, result);
      // A WM_SIZE can arrive before OnInitDialog has captured the layout, when there are no
      // margins to work from.
      if (m_captured) ArrangeControls(false);
      result = 0;
      return true;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      for (int id : {kBanner, kListView, kPicture1, kPicture2, kSave, kProgress}) {
        HWND item = GetItem(id);
        // Visible controls are cut out of the erased area so that they do not flicker. A hidden
        // one paints nothing, so its area must stay in or old pixels would remain there.
        if (!item || !IsWindowVisible(item)) continue;
        RECT r = ChildRect(m_hWnd, item);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
      }
      return false;  // the dialog erases what is left
    }
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      result = TRUE;
      return true;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lp) == GetItem(kStatus)) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, RGB(0, 200, 0));
        SetBkColor(dc, RGB(0, 0, 0));
        // Made once and kept in a member, because the control goes on using the brush after this
        // message returns.
        if (!m_statusBrush) m_statusBrush.reset(CreateSolidBrush(RGB(0, 0, 0)));
        result = reinterpret_cast<LRESULT>(m_statusBrush.get());
        return true;
      }
      break;
    case WM_DESTROY:
      OnDestroy();
      break;
    default:
      break;
  }
  return CDialogVTM::OnMessage(msg, wp, lp, result);
}

void CDlgRecord::OnDestroy() {
  // Playback is told to stop and the timers end before the wait below, so that no watch or clock
  // tick starts new work while the workers finish.
  m_jobs.StopPlaying();
  StopTimer(kWatchTimer);
  StopTimer(kInfoTimer);
  StopTimer(kClockTimer);
  // No worker may outlive the window it writes into.
  m_jobs.WaitForJobs();
  CoreTrace("OnDestroy~\n");
}

bool CDlgRecord::OnCommand(UINT id, UINT code, HWND ctl) {
  // Menu and accelerator commands come without a control handle and are not handled here. The
  // state is read once, so the tests under PLAY see one value even if it changes meanwhile.
  if (code != BN_CLICKED || !ctl) return false;
  int32_t state = g_nWorkState;
  switch (id) {
    case kSave:
      if (state == WS_IDLE) m_jobs.StartJob(JOB_SAVE);
      return true;
    case kList:
      if (state == WS_IDLE) m_jobs.StartJob(JOB_LIST);
      return true;
    // PLAY is a toggle: it starts from idle or stopped and stops while playing. In other states
    // the click is taken without effect.
    case kPlay:
      if (state == WS_IDLE || state == WS_STOPPED)
        m_jobs.StartJob(JOB_PLAY);
      else if (state == WS_PLAYING)
        m_jobs.StopPlaying();
      return true;
    case kNext:
      m_jobs.NextRecording();
      return true;
    default:
      return false;
  }
}

bool CDlgRecord::OnNotify(NMHDR* hdr, LRESULT& result) {
  if (hdr->idFrom != static_cast<UINT_PTR>(kListView) || hdr->code != NM_RCLICK) return false;
  POINT at{};
  GetCursorPos(&at);
  fw::TrackPopupFromResource(188, 0, m_hWnd, at, TPM_RIGHTALIGN | TPM_RIGHTBUTTON);
  result = 0;
  return true;
}

void CDlgRecord::OnSelectAll() {
  int rows = RowCount();
  // One checked row is enough to clear them all; only when none is checked are all set. With three
  // rows and one checked, the first call clears it and a second call checks all three.
  bool anyChecked = false;
  for (int i = 0; i < rows && !anyChecked; ++i) anyChecked = IsRowChecked(i);
  for (int i = 0; i < rows; ++i) SetRowChecked(i, !anyChecked);
}

// --- timers -------------------------------------------------------------------

void CDlgRecord::StartTimer(UINT_PTR id) {
  // The watch timer is let through here because OnTimer makes the same check itself before
  // starting it again.
  if (m_jobs.Closing() && id != kWatchTimer) return;  // the page is going
  SetTimer(id, id == kWatchTimer ? 1500 : 1000);
  m_timers[id] = true;
  if (id != kWatchTimer) CoreTrace("SetTimer %d \n", static_cast<int>(id));
}

void CDlgRecord::StopTimer(UINT_PTR id) {
  // m_timers records which timers run, so stopping one twice does nothing. kProgressTimer is not
  // entered there: it is set and killed directly.
  if (!m_timers[id]) return;
  KillTimer(id);
  m_timers[id] = false;
  if (id != kWatchTimer) CoreTrace("KillTimer \n");
}

void CDlgRecord::OnTimer(UINT_PTR id) {
  switch (id) {
    case kWatchTimer:
      // Stopped while WatchDevice runs and started again after it, so ticks cannot overlap and the
      // 1500 ms count from the end of the work.
      StopTimer(kWatchTimer);
      m_jobs.WatchDevice();
      if (!m_jobs.Closing()) StartTimer(kWatchTimer);
      break;
    case kInfoTimer:
      StopTimer(kInfoTimer);
      ShowRecordInfo(-1);
      StartTimer(kInfoTimer);
      break;
    case kClockTimer:
      PlayClockTick();
      break;
    case kProgressTimer:
      KillTimer(kProgressTimer);
      ShowReadProgress(true);
      break;
    default:
      break;
  }
}

void CDlgRecord::StartPlayClock(bool on) {
  RunOnWindowThread([&] {
    if (on) {
      m_nDuration = m_jobs.Duration();
      StartTimer(kClockTimer);
    } else {
      StopTimer(kClockTimer);
    }
    SendMessage(m_progress.GetSafeHwnd(), PBM_SETPOS, 0, 0);
    SendMessage(m_progress.GetSafeHwnd(), PBM_SETRANGE, 0, MAKELPARAM(0, on ? m_nDuration : 100));
    // Clearing this after StartTimer is early enough: the tick is handled on this same thread, so
    // it cannot come before the function ends.
    m_nElapsed = 0;
  });
}

void CDlgRecord::PlayClockTick() {
  StopTimer(kClockTimer);
  // With a duration of 65 the 65th tick shows [ 01:05 ] and the 66th goes on to the next
  // recording. A duration of 0 moves on at the first tick.
  if (m_nElapsed < m_nDuration) {
    ++m_nElapsed;
    char text[kStatusChars + 64];
    std::snprintf(text, sizeof text, "%s    [ %02d:%02d ]", m_strStatus.c_str(), m_nElapsed / 60,
                  m_nElapsed % 60);
    // Written past SetStatusText on purpose: m_strStatus must keep the bare text, or each tick
    // would append its time to the one before.
    SetStatusLine(text);
    SendMessage(m_progress.GetSafeHwnd(), PBM_SETPOS, m_nElapsed, 0);
    StartTimer(kClockTimer);
  } else {
    m_jobs.NextRecording();
  }
}

// --- layout -------------------------------------------------------------------

void CDlgRecord::ArrangeControls(bool capture) {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  // The distances to the client area's edges are taken once. Later calls work from these and not
  // from the current positions, so repeated resizing adds up no error.
  if (capture) {
    RECT rects[12];
    for (int i = 0; i < 12; ++i) rects[i] = ChildRect(m_hWnd, GetItem(kArranged[i]));
    for (int i = 0; i < 12; ++i) {
      const RECT& r = rects[i];
      Layout& l = m_layout[i];
      l = Layout{r.left,
                 r.top,
                 r.right - r.left,
                 r.bottom - r.top,
                 client.right - r.right,
                 client.bottom - r.bottom,
                 0};
    }
    // Gaps below the information box (status line, LIST, PLAY, NEXT) and
    // below the status line (SAVE).
    for (int i : {6, 7, 8, 9}) m_layout[i].gap = rects[i].top - rects[5].bottom;
    m_layout[10].gap = rects[10].top - rects[6].bottom;
    m_captured = true;
    return;
  }
  if (!m_captured) return;
  int right = client.right, bottom = client.bottom;
  RECT n[12];
  // Controls start from their captured place and size, and then only the edges that follow the
  // window are replaced. The order below matters: 6 to 9 hang from the new bottom of 5, and 10
  // from that of 6. These numbers are positions in kArranged.
  for (int i = 0; i < 12; ++i) {
    const Layout& l = m_layout[i];
    n[i] = RECT{l.left, l.top, l.left + l.width, l.top + l.height};
  }
  n[1].bottom = bottom - m_layout[1].bottomMargin;
  n[3].right = right - m_layout[3].rightMargin;
  for (int i : {4, 5}) {
    n[i].right = right - m_layout[i].rightMargin;
    n[i].bottom = bottom - m_layout[i].bottomMargin;
  }
  n[6].right = right - m_layout[6].rightMargin;
  for (int i : {6, 7, 8, 9}) {
    // Example: 5 ends at 340 in a client height of 400, and 6 spans 350 to 370, so its gap is 10
    // and its bottom margin 30. At height 500, 5 ends at 440 and 6 spans 450 to 470: it moves but
    // keeps its height.
    n[i].top = n[5].bottom + m_layout[i].gap;
    n[i].bottom = bottom - m_layout[i].bottomMargin;
  }
  n[10].top = n[6].bottom + m_layout[10].gap;
  n[10].bottom = bottom - m_layout[10].bottomMargin;
  n[11].right = right - m_layout[11].rightMargin;
  n[11].bottom = bottom - m_layout[11].bottomMargin;
  n[11].top = n[11].bottom - m_layout[11].height;
  // The controls are moved without repainting, and the whole page is then drawn once.
  for (int i = 0; i < 12; ++i)
    MoveWindow(GetItem(kArranged[i]), n[i].left, n[i].top, n[i].right - n[i].left,
               n[i].bottom - n[i].top, FALSE);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  UpdateWindow(m_hWnd);
}

// --- the information box and the status line ------------------------------------

void CDlgRecord::ShowRecordInfo(int index) {
  if (!OnWindowThread()) {
    RunOnWindowThread([&] { ShowRecordInfo(index); });
    return;
  }
  HWND list = ListView();
  int row = index;
  // -1 means the selected row, as the information timer asks for it. Without a selection, or with
  // the row already shown, the box is left alone, while an explicit index is looked up even when
  // that row is already shown.
  if (index == -1) {
    if (ListView_GetSelectedCount(list) == 0) return;
    row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (row == -1 || row == m_nShownItem) {
      CoreTrace("nItem == (-1) !!!\r\n");
      return;
    }
  }
  // Stored before the lookup, so the timer does not ask again for this row, even if the lookup
  // fails, until another is selected or ResetShownItem clears it.
  m_nShownItem = row;
  RecordEntry entry;
  std::string text;
  if (m_jobs.Entry(row, &entry) && RecordInfoText(entry, &text)) SetItemText(kInfo, text);
}

void CDlgRecord::SetStatusText(const std::string& text) {
  RunOnWindowThread([&] {
    // Kept so that the play clock can add its time to it. Cut to 512 characters, it is at most 514
    // with the two spaces and leaves room for the time in the clock's 576-byte buffer.
    m_strStatus = "  " + text.substr(0, kStatusChars);
    SetStatusLine(m_strStatus);
  });
}

void CDlgRecord::SetStatusLine(const std::string& text) { SetItemText(kStatus, text); }

// --- running on the window thread ------------------------------------------------

bool CDlgRecord::OnWindowThread() const {
  return m_hWnd && GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId();
}

void CDlgRecord::RunOnWindowThread(const std::function<void()>& fn) {
  // Without a window the call is dropped. From another thread the caller blocks until the function
  // has run, which is why callers may capture by reference; the window thread must be able to take
  // sent messages meanwhile.
  if (!m_hWnd) return;
  if (OnWindowThread())
    fn();
  else
    SendMessage(m_hWnd, kRunMessage, 0, reinterpret_cast<LPARAM>(&fn));
}

// --- RecordJobView ---------------------------------------------------------------

int CDlgRecord::RowCount() { return ListView_GetItemCount(ListView()); }

bool CDlgRecord::IsRowChecked(int row) { return ListView_GetCheckState(ListView(), row) != 0; }

void CDlgRecord::SetRowChecked(int row, bool checked) {
  ListView_SetCheckState(ListView(), row, checked ? TRUE : FALSE);
}

void CDlgRecord::DeleteAllRows() { ListView_DeleteAllItems(ListView()); }

void CDlgRecord::AddRecordRow(const RecordEntry& entry) {
  HWND list = ListView();
  std::string number = RecordNumberText(entry), title = RecordTitleText(entry);
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  // New rows go to the end. ShowRecordInfo uses the row number as the index of the entry, so rows
  // must be added in the entries' order and not be sorted afterwards.
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<char*>(number.c_str());
  int row =
      static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return;
  item.iItem = row;
  item.iSubItem = 1;
  item.pszText = const_cast<char*>(title.c_str());
  SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

void CDlgRecord::ResetShownItem() {
  RunOnWindowThread([&] { m_nShownItem = -1; });
}

void CDlgRecord::SetButtonLook(ButtonLook look) {
  RunOnWindowThread([&] {
    SetPair(m_btnNext, kNextPairs[look]);
    SetPair(m_btnList, kListPairs[look]);
    SetPair(m_btnSave, kSavePairs[look]);
  });
}

void CDlgRecord::SetPlayButtonPlaying(bool playing) {
  RunOnWindowThread([&] { SetPair(m_btnPlay, playing ? kPlayPlaying : kPlayIdle); });
}

void CDlgRecord::SetProgress(int position) {
  m_nProgress = position;
  SendMessage(m_progress.GetSafeHwnd(), PBM_SETPOS, position, 0);
}

void CDlgRecord::SetReadProgress(int position) {
  // Posted once until the window thread has shown it, which then shows the
  // newest position: the transfer goes on while the bar is drawn.
  m_nProgress = position;
  // The position is stored before the flag is tested. If a message is already waiting, exchange
  // returns true and nothing is posted, since that message will pick up the new value.
  if (m_hWnd && !m_bProgressPosted.exchange(true)) PostMessage(m_hWnd, kProgressMessage, 0, 0);
}

void CDlgRecord::ShowReadProgress(bool intervalOver) {
  // A fast transfer moves the bar by a percent every few tens of milliseconds,
  // and each redraw costs the window system about as much as a block read:
  // a position that comes sooner after the last one shown waits for the
  // interval's end (the reader posts nothing meanwhile), then the newest is shown.
  const DWORD now = ::GetTickCount();
  // With an interval of 100 ms and the last drawing 30 ms ago, the timer is set for the remaining
  // 70. If SetTimer fails, the position is shown at once; otherwise the posted flag would stay set
  // and the bar would stop moving. The unsigned difference stays right when the tick count wraps.
  if (!intervalOver && m_progressShown && now - m_progressShownAt < kProgressInterval &&
      SetTimer(kProgressTimer, kProgressInterval - (now - m_progressShownAt)))
    return;
  m_progressShown = true;
  m_progressShownAt = now;
  // Cleared before the position is loaded. In the other order, a position stored between the two
  // steps would be neither shown nor posted.
  m_bProgressPosted = false;
  SendMessage(m_progress.GetSafeHwnd(), PBM_SETPOS, m_nProgress.load(), 0);
}

void CDlgRecord::EnableInfoTimer(bool on) {
  RunOnWindowThread([&] {
    if (on)
      StartTimer(kInfoTimer);
    else
      StopTimer(kInfoTimer);
  });
}

// The text is passed as an argument to "%s", so a percent sign in it is not taken for a format.
void CDlgRecord::ShowMessage(UINT type, const std::string& text) {
  ::ShowMessage(type, "%s", text.c_str());
}

void CDlgRecord::AppMessage(const std::string& text) { fw::AppMessageBox(text, MB_OK); }

bool CDlgRecord::PickFolder(std::string* folder) {
  // The folder is input and output: it goes to the dialog and is replaced only when the dialog
  // succeeds, so a cancelled choice leaves the caller's value as it was.
  char buffer[518] = "";
  std::string title = fw::LoadStr(111);
  if (!XBrowseForFolder(m_hWnd, folder->c_str(), CSIDL_DESKTOP, title.c_str(), buffer,
                        sizeof buffer, FALSE))
    return false;
  *folder = buffer;
  return true;
}
