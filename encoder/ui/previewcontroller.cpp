#include "encoder/ui/previewcontroller.h"

#include <commctrl.h>
#include <windowsx.h>

#include "encoder/engine/command.h"
#include "encoder/engine/conversion.h"
#include "encoder/res/resource.h"
#include "encoder/ui/pages.h"
#include "encoder/ui/previewfit.h"
#include "fw/resources.h"

namespace {

const wchar_t* const kVideoOutputs[] = {L"direct3d", L"gl", L"gl2"};
// Polls of 100 ms: for the player's reader to start, for its video output
// to open before the next output is tried, for it to open at all (then the
// driver is not supported), and for its window to come.
const int kReaderStartPolls = 20;
const int kOutputTryPolls = 30;
const int kOutputOpenPolls = 101;
const int kPlayerWindowPolls = 100;
const DWORD kPollMs = 100;
// How long Stop keeps asking the player to quit (1 ms apart) before it ends it.
const int kStopLooks = 2000;
// How often a seek looks for the player's window (1 ms apart).
const int kSeekLooks = 5;

std::wstring WindowsFolder() {
  wchar_t windows[MAX_PATH + 1] = {};
  UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
  if (n > MAX_PATH) windows[0] = L'\0';
  return windows;
}

}  // namespace

PreviewController::PreviewController(Window& window, STEP1& filePage, MessagePoster& owner,
                                     const std::wstring& appFolder)
    : m_window(window), m_filePage(filePage), m_owner(owner), m_appFolder(appFolder) {}

PreviewController::~PreviewController() { Detach(); }

void PreviewController::Attach(HWND frame, HWND area, HWND slider) {
  m_hFrame = frame;
  m_hSlider = slider;
  // The frame is black behind the picture. A black rectangle static takes
  // the system's window-frame colour, which Wine makes grey: the frame is a
  // plain static, painted through the window's WM_CTLCOLORSTATIC instead.
  ::SetWindowLongPtrW(frame, GWL_STYLE,
                      (::GetWindowLongPtrW(frame, GWL_STYLE) & ~SS_TYPEMASK) | SS_LEFT);
  ::InvalidateRect(frame, nullptr, TRUE);
  m_hPreviewArea = area;
  ::SetParent(m_hPreviewArea, frame);
  InstallFilter();
}

void PreviewController::Detach() { RemoveFilter(); }

HWND PreviewController::FindPlayer() const {
  return ::FindWindowExW(m_hPreviewArea, nullptr, kPlayerWindowName, kPlayerWindowName);
}

void PreviewController::Play(const std::wstring& path) {
  StartPlayer(path);
  if (m_redirPlayer.m_pi.dwThreadId == 0) return;
  for (int pauses = 0; !m_redirPlayer.m_bVideoOutputOpened; ++pauses) {
    // The player's end, or its reader gone (nothing more can come).
    if (m_redirPlayer.m_bEnded || m_redirPlayer.m_dwThreadId == 0) break;
    if (pauses == kOutputOpenPolls) {
      TerminateChild();
      m_window.Ask(IDS_VIDEO_UNSUPPORTED, MB_OK);
      break;
    }
    ::Sleep(kPollMs);
  }
  if (m_redirPlayer.m_bVideoOutputOpened) ShowPreviewState(true);
}

void PreviewController::StartPlayer(const std::wstring& path) {
  std::wstring windows = WindowsFolder();

  // Identification, bounded as a conversion's identification is.
  bool quotable = IsQuotablePath(path) && IsQuotablePath(m_appFolder);
  if (quotable) IdentifyVideo(m_appFolder, path, m_redirInfo);
  int length = m_redirInfo.m_nLength < 0 ? 0 : m_redirInfo.m_nLength.load();
  m_window.SetDisplayedLength(length);
  ::SendMessageW(m_hSlider, TBM_SETRANGEMIN, FALSE, 0);
  ::SendMessageW(m_hSlider, TBM_SETRANGEMAX, FALSE, length);
  if (!quotable) return;

  HWND area = m_hPreviewArea;
  for (const wchar_t* output : kVideoOutputs) {
    std::wstring command = PreviewCommand(m_appFolder, windows, output,
                                          static_cast<int>(reinterpret_cast<INT_PTR>(area)), path);
    ::ShowWindow(area, SW_HIDE);
    m_redirPlayer.m_pi.dwThreadId = 0;
    m_redirPlayer.ReleaseChild();
    m_redirPlayer.m_pOwner = nullptr;
    m_redirPlayer.Reset();
    m_redirPlayer.m_pOwner = &m_owner;
    m_redirPlayer.StartChild(command);
    for (int i = 0; i < kReaderStartPolls && m_redirPlayer.m_pi.dwThreadId == 0; ++i)
      ::Sleep(kPollMs);
    for (int i = 0; i < kOutputTryPolls && !m_redirPlayer.m_bVideoOutputOpened; ++i)
      ::Sleep(kPollMs);
    if (m_redirPlayer.m_pi.dwThreadId == 0) continue;
    if (m_redirPlayer.m_bVideoOutputUsable) break;
    TerminateChild();
  }
}

void PreviewController::OnPlayerStarted() {
  RECT frame;
  ::GetClientRect(m_hFrame, &frame);
  if (!FindPlayerWindow()) return;
  PreviewPlace place =
      FitPreview(frame.right, frame.bottom, m_redirInfo.m_nWidth, m_redirInfo.m_nHeight);
  ::MoveWindow(m_hPreviewArea, place.x, place.y, place.width, place.height, TRUE);
  ::ShowWindow(m_hPreviewArea, SW_SHOW);
}

void PreviewController::OnPlayerFinished() {
  // Only the end of the player now running: a run given up while the next
  // video output was tried may still report its end.
  if (m_redirPlayer.m_bEnded || m_redirPlayer.m_dwThreadId == 0) Stop();
}

bool PreviewController::FindPlayerWindow() {
  m_hPlayerWnd = nullptr;
  for (int look = 0; look < kPlayerWindowPolls && !m_hPlayerWnd; ++look) {
    m_hPlayerWnd = FindPlayer();
    if (!m_hPlayerWnd) ::Sleep(kPollMs);
  }
  if (m_hPlayerWnd) return true;
  TerminateChild();
  m_window.Ask(IDS_REINSTALL, MB_OK);
  return false;
}

void PreviewController::Stop() {
  for (int look = 0;; ++look) {
    m_hPlayerWnd = FindPlayer();
    if (!m_hPlayerWnd) break;
    if (look == kStopLooks) {  // it does not listen: end it
      TerminateChild();
      break;
    }
    ::PostMessageW(m_hPlayerWnd, WM_CHAR, L'q', 0);
    ::Sleep(1);
  }
  ::MoveWindow(m_hPreviewArea, 0, 0, 0, 0, TRUE);
  ShowPreviewState(false);
}

void PreviewController::ShowPreviewState(bool playing) {
  m_filePage.SetPreviewText(fw::LoadStr(playing ? IDS_STOP_PREVIEW : IDS_PREVIEW));
  m_bPreviewing = playing;
}

void PreviewController::Seek(bool forward) {
  for (int look = 0; look < kSeekLooks; ++look) {
    if (HWND player = FindPlayer()) {
      ::PostMessageW(player, WM_KEYDOWN, forward ? VK_RIGHT : VK_LEFT, 0);
      return;
    }
    ::Sleep(1);
  }
}

bool PreviewController::PreTranslateMessage(MSG& msg) {
  if (msg.message != WM_MOUSEWHEEL) return false;
  if (HWND player = FindPlayer()) {
    // One notch away from the user seeks back.
    short delta = GET_WHEEL_DELTA_WPARAM(msg.wParam);
    ::PostMessageW(player, WM_KEYDOWN, delta == 120 ? VK_LEFT : VK_RIGHT, 0);
  }
  return false;
}

void PreviewController::TerminateChild() {
  if (HANDLE child = m_redirPlayer.m_hChildProcess.load()) ::TerminateProcess(child, 0);
}

void PreviewController::ReleaseReaders() {
  m_redirInfo.ReleaseChild();
  m_redirPlayer.ReleaseChild();
}
