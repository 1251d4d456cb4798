#include "installer/vt_installerdlg.h"

#include "fw/app.h"
#include "fw/place.h"
#include "fw/resources.h"
#include "fw/trace.h"
#include "installer/res/resource.h"

SetupSlot g_setupSlots[3];

namespace {
// Relative to the current directory, not to the launcher's own folder.
const char kUsbDriverSetup[] = ".\\Files\\InstUsbDrv.exe";
const char kManagerSetup[] = ".\\Files\\InstVtManger.exe";
const char kEncoderSetup[] = ".\\Files\\InstZephraEnc.exe";
}  // namespace

CVT_InstallerDlg::CVT_InstallerDlg()
    : fw::Dialog(IDD_VT_INSTALLER_DIALOG), m_hIcon(fw::LoadIconRes(IDR_MAINFRAME)) {}

BOOL CVT_InstallerDlg::OnInitDialog() {
  if (fw::App* app = fw::App::Current()) app->SetMainWnd(m_hWnd);
  ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  SetWindowText("VT Installer");
  ::UpdateWindow(m_hWnd);
  return TRUE;  // the dialog manager puts the focus on the first tab stop, Cancel
}

bool CVT_InstallerDlg::OnCommand(UINT id, UINT code, HWND) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_USBD_INSTALL:
      OnBnClickedUsbdInstall();
      return true;
    case IDC_BT_INSTVTM:
      OnBnClickedBtInstvtm();
      return true;
    case IDC_BT_INSTZENC:
      OnBnClickedBtInstzenc();
      return true;
    default:
      return false;
  }
}

bool CVT_InstallerDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
      return OnPaint();
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(m_hIcon);
      return true;
    default:
      return fw::Dialog::OnMessage(msg, wp, lp, result);
  }
}

bool CVT_InstallerDlg::OnPaint() {
  return fw::PaintMinimizedIcon(m_hWnd, m_hIcon);  // otherwise it paints as any dialog
}

void CVT_InstallerDlg::StartSetup(SetupSlot& slot, const char* program) {
  DWORD exitCode = 0;
  if (::GetExitCodeProcess(slot.process.hProcess, &exitCode)) {
    fw::Trace("dwExitCode:0x%x\r\n", static_cast<unsigned>(exitCode));
    if (exitCode == STILL_ACTIVE) return;  // that setup still runs
  }
  // Empty or ended: the handles of an ended setup are no longer needed.
  fw::UniqueHandle(slot.process.hProcess).reset();
  fw::UniqueHandle(slot.process.hThread).reset();
  ZeroMemory(&slot.startup, sizeof(slot.startup));
  ZeroMemory(&slot.process, sizeof(slot.process));
  slot.startup.cb = sizeof(slot.startup);
  if (!::CreateProcessA(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &slot.startup, &slot.process)) {
    ZeroMemory(&slot.process, sizeof(slot.process));  // stays empty; the next click tries again
  }
}

void CVT_InstallerDlg::OnBnClickedUsbdInstall() {
  FW_TRACE_HERE();
  StartSetup(g_setupSlots[0], kUsbDriverSetup);
}

void CVT_InstallerDlg::OnBnClickedBtInstvtm() {
  FW_TRACE_HERE();
  StartSetup(g_setupSlots[1], kManagerSetup);
}

void CVT_InstallerDlg::OnBnClickedBtInstzenc() {
  FW_TRACE_HERE();
  StartSetup(g_setupSlots[2], kEncoderSetup);
}
