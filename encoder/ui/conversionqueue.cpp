/*
 * Works through the checked rows of the file list with one encoder run at a time, without a loop
 * that waits for the encoder. Begin starts the first row that can be converted and returns to the
 * message loop; the finish message then brings OnEncodeFinished, which logs the result, unchecks
 * the row and starts the next. When no checked row is left, End reports the count and offers the
 * shutdown. m_nCurIndex stays on the running row between these calls, and m_bConverting tells a
 * live run from a stopped one.
 */
#include "encoder/ui/conversionqueue.h"

#include <commctrl.h>

#include "encoder/app/shutdown.h"
#include "encoder/res/resource.h"
#include "encoder/ui/filelist.h"
#include "encoder/ui/pages.h"
#include "encoder/ui/previewfit.h"
#include "fw/resources.h"

void CConversionRedirector::OnRedirectError(const wchar_t* text) {
  CDemoRedirector::OnRedirectError(text);
  if (std::wstring(text) == L"Read stdout pipe error\r\n" && m_pOwner) {
    // An encoder whose output cannot be read any more is of no use.
    if (HANDLE child = m_hChildProcess.load()) ::TerminateProcess(child, 0);
    // Set before the post, so that OnEncodeFinished finds the failure when it handles the message.
    m_bSucceeded = false;
    m_pOwner->Post(WM_ENCODE_FINISHED);
  }
}

ConversionQueue::ConversionQueue(Window& window, FileList& files, STEP1& filePage,
                                 STEP3& progressPage, MessagePoster& owner,
                                 const std::wstring& appFolder)
    : m_window(window),
      m_files(files),
      m_filePage(filePage),
      m_progressPage(progressPage),
      m_owner(owner),
      m_appFolder(appFolder) {}

void ConversionQueue::Begin() {
  m_nCurIndex = 0;
  m_nConverted = 0;
  m_bConverting = true;
  ConvertNext();
}

// Moves on only past rows that are unchecked or do not start. With row 0 unchecked, row 1 refused
// and row 2 started, it returns with the index at 2; row 1 is logged as unsupported and stays
// checked.
void ConversionQueue::ConvertNext() {
  for (; m_nCurIndex < m_files.Count(); ++m_nCurIndex) {
    if (!m_files.IsChecked(m_nCurIndex)) continue;
    std::wstring path = m_files.PathAt(m_nCurIndex);
    AppendLog(fw::Format(fw::LoadStr(IDS_FILE_CONVERTING).c_str(), FileNameOf(path).c_str()));
    m_window.SetBusy(true);
    int started = StartConversion(path, m_redirInfo, m_redirEncoder, *this, m_appFolder);
    if (started == kConversionStarted) {
      m_window.SetBusy(false);
      return;
    }
    AppendLogString(IDS_UNSUPPORTED_FILE);
    m_window.SetBusy(false);
  }
  End();
}

void ConversionQueue::End() {
  std::wstring summary = fw::Format(fw::LoadStr(IDS_FILES_CONVERTED).c_str(), m_nConverted);
  AppendLog(summary);
  m_bFinished = true;
  m_bConverting = false;
  m_window.OnQueueStopped();
  m_window.OnQueueEnded();
  // Fetches the shutdown check box into m_bShutdown, which is read next.
  m_progressPage.UpdateData();
  if (m_nConverted > 0 && m_progressPage.m_bShutdown) {
    // The question is put only once the shutdown has been accepted; Yes takes it back.
    if (zephra::ShutdownSystem(fw::LoadStr(IDS_SHUTDOWN)) &&
        m_window.Ask(IDS_ABORT_SHUTDOWN, MB_YESNO | MB_ICONQUESTION) == IDYES)
      zephra::CancelShutdown();
  } else {
    m_window.ShowMessageBox(summary, MB_OK);
  }
}

void ConversionQueue::OnEncodeFinished() {
  // A finish message can still arrive after Stop; without this test it would start the next row.
  if (!m_bConverting) return;
  if (m_redirEncoder.m_bSucceeded) {
    m_redirEncoder.m_nPercent = 100;
    // The timer that moves the bar does not run again for this entry: a
    // finished file shows a full bar, not the last second's figure.
    SetProgressPos(m_redirEncoder.m_nPercent);
    AppendLogString(IDS_OK);
  } else {
    AppendLogString(IDS_FAILED);
  }
  m_files.SetChecked(m_nCurIndex, false);
  ++m_nConverted;
  ::Sleep(1000);
  ConvertNext();  // from the entry just unchecked
}

// The flag is cleared before the encoder is killed, so the finish message that its end may bring
// is ignored.
void ConversionQueue::Stop() {
  m_bConverting = false;
  m_window.OnQueueStopped();
  TerminateChild();
}

void ConversionQueue::Cancel() {
  AppendLogString(IDS_CONVERSION_CANCELED);
  m_bFinished = true;
  Stop();
}

void ConversionQueue::TerminateChild() {
  if (HANDLE child = m_redirEncoder.m_hChildProcess.load()) ::TerminateProcess(child, 0);
}

void ConversionQueue::ReleaseReaders() {
  m_redirInfo.ReleaseChild();
  m_redirEncoder.ReleaseChild();
}

// An empty selection at the end of the text makes the replacement an append. The page is redrawn
// at once because callers go on to block this thread, as OnEncodeFinished does with its one-second
// sleep.
void ConversionQueue::AppendLog(const std::wstring& text) {
  HWND log = m_progressPage.Log();
  int end = ::GetWindowTextLengthW(log);
  ::SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
  ::SendMessageW(log, EM_SCROLLCARET, 0, 0);
  ::SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  ::SendMessageW(log, EM_LINESCROLL, 0, 10);
  ::RedrawWindow(m_progressPage.GetSafeHwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void ConversionQueue::AppendLogString(UINT id) { AppendLog(fw::LoadStr(id)); }

int ConversionQueue::UpdateQualityIndex() {
  m_filePage.UpdateData();
  return m_filePage.m_nQuality;
}

void ConversionQueue::SetProgressRange(int low, int high) {
  ::SendMessageW(m_progressPage.Progress(), PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void ConversionQueue::SetProgressPos(int pos) {
  ::SendMessageW(m_progressPage.Progress(), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void ConversionQueue::ShowReinstallMessage() { m_window.Ask(IDS_REINSTALL, MB_OK); }
