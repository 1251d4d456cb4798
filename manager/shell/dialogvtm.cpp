/*
 * Creates a page from the derived class's template and keeps it in the strip below the main
 * window's buttons.
 */
#include "manager/shell/dialogvtm.h"

#include "fw/app.h"

namespace {
const UINT kPlaceholderTemplate = 110;
const int kPageTop = 50, kPageBottomMargin = 10;
}  // namespace

CDialogVTM::CDialogVTM(HWND parent) : fw::Dialog(kPlaceholderTemplate, parent) {}

void CDialogVTM::OnSelectAll() { fw::AppMessageBox(TEXT("Dlg VTM (Select All)"), MB_OK); }

BOOL CDialogVTM::CreatePage(HWND parent) {
  BOOL created = CreateFromTemplate(PageTemplate(), parent) ? TRUE : FALSE;
  if (created && parent) {
    RECT client{};
    ::GetClientRect(parent, &client);
    PlacePage(m_hWnd, client.right, client.bottom);
  }
  if (created) ::ShowWindow(m_hWnd, SW_SHOW);
  return created;
}

void CDialogVTM::PlacePage(HWND page, int clientW, int clientH) {
  // A client height of 400 leaves 340 for the page; at 60 or less the page gets height 0.
  int h = clientH - kPageTop - kPageBottomMargin;
  ::SetWindowPos(page, HWND_TOP, 0, kPageTop, clientW, h > 0 ? h : 0, 0);
}
