/*
 * Moves a dialog's controls along when it is resized, and draws a size grip. OnInitDialog notes
 * the starting size as the minimum and switches the layout on, so a derived dialog has to call it.
 * AnchorControl stores each control's distance from a percentage point of the client area, and on
 * WM_SIZE ArrangeLayout works out the new places from that.
 */
#include "manager/controls/resizabledialog.h"

#include <cctype>

#include "fw/handles.h"

CResizableDialog::CResizableDialog(UINT templateId, HWND parent) : fw::Dialog(templateId, parent) {
  m_gripSize.cx = ::GetSystemMetrics(SM_CXVSCROLL);
  m_gripSize.cy = ::GetSystemMetrics(SM_CYHSCROLL);
}

BOOL CResizableDialog::OnInitDialog() {
  UpdateGripRect();
  RECT wr;
  ::GetWindowRect(m_hWnd, &wr);
  m_minSize.cx = wr.right - wr.left;
  m_minSize.cy = wr.bottom - wr.top;
  m_initialized = true;
  return TRUE;
}

void CResizableDialog::OnDestroyed() {
  // The anchors hold window handles that mean nothing once the dialog is gone.
  m_anchors.clear();
  m_initialized = false;
}

void CResizableDialog::UpdateGripRect() {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  m_gripRect = {client.right - m_gripSize.cx, client.bottom - m_gripSize.cy, client.right,
                client.bottom};
}

bool CResizableDialog::AnchorControl(int id, POINT topLeft, POINT bottomRight) {
  return AnchorControl(GetItem(id), topLeft, bottomRight);
}

bool CResizableDialog::AnchorControl(HWND control, POINT topLeft, POINT bottomRight) {
  // Direct children only, because margins and moves are in this dialog's client coordinates.
  if (!m_hWnd || !control || ::GetParent(control) != m_hWnd) return false;
  if (topLeft.x == ANCHOR_NONE.x && topLeft.y == ANCHOR_NONE.y) return false;

  // Buttons other than push buttons (check boxes, radio buttons, group boxes)
  // must not paint over their siblings while they move.
  TCHAR cls[32] = {};
  ::GetClassName(control, cls, static_cast<int>(sizeof cls / sizeof cls[0]));
  fw::tstring name(cls);
  for (TCHAR& c : name) c = static_cast<TCHAR>(std::toupper(static_cast<unsigned char>(c)));
  LONG_PTR style = ::GetWindowLongPtr(control, GWL_STYLE);
  if (name == TEXT("BUTTON") && (style & 7) != 0)
    ::SetWindowLongPtr(control, GWL_STYLE, style | WS_CLIPSIBLINGS);

  RECT client, rc;
  ::GetClientRect(m_hWnd, &client);
  ::GetWindowRect(control, &rc);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  // With both corners tied to the same point, the control moves but keeps its size.
  if (bottomRight.x == ANCHOR_NONE.x && bottomRight.y == ANCHOR_NONE.y) bottomRight = topLeft;

  int w = client.right - client.left, h = client.bottom - client.top;
  LayoutAnchor anchor;
  anchor.window = control;
  anchor.topLeft = topLeft;
  // In a client area 400 wide, a left edge at 350 anchored at 100 percent gets the margin -50; at
  // width 550 it is placed at 500.
  anchor.topLeftMargin = {rc.left - w * topLeft.x / 100, rc.top - h * topLeft.y / 100};
  anchor.bottomRight = bottomRight;
  anchor.bottomRightMargin = {rc.right - w * bottomRight.x / 100,
                              rc.bottom - h * bottomRight.y / 100};
  m_anchors.push_back(anchor);
  return true;
}

void CResizableDialog::ArrangeLayout() {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  int w = client.right - client.left, h = client.bottom - client.top;

  // The moves are collected and carried out together at the end, which saves repainting between
  // them.
  HDWP defer = ::BeginDeferWindowPos(static_cast<int>(m_anchors.size()));
  for (const LayoutAnchor& a : m_anchors) {
    RECT now = {w * a.topLeft.x / 100 + a.topLeftMargin.x,
                h * a.topLeft.y / 100 + a.topLeftMargin.y,
                w * a.bottomRight.x / 100 + a.bottomRightMargin.x,
                h * a.bottomRight.y / 100 + a.bottomRightMargin.y};
    RECT old;
    ::GetWindowRect(a.window, &old);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&old), 2);
    if (::EqualRect(&now, &old)) continue;
    if (defer)
      defer = ::DeferWindowPos(defer, a.window, nullptr, now.left, now.top, now.right - now.left,
                               now.bottom - now.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(m_hWnd, &m_gripRect, TRUE);
  // Overwrites the old grip rectangle, so that one is invalidated before and the new one after.
  UpdateGripRect();
  ::InvalidateRect(m_hWnd, &m_gripRect, TRUE);
  if (defer) ::EndDeferWindowPos(defer);
}

bool CResizableDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      // This message already arrives during creation, before the minimum size is known.
      if (!m_initialized) break;
      reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {m_minSize.cx, m_minSize.cy};
      result = 0;
      return true;

    case WM_NCHITTEST: {
      // Screen coordinates are signed: left of the primary monitor a low word of 0xFFF6 means -10,
      // not 65526.
      POINT pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      ::ScreenToClient(m_hWnd, &pt);
      // In a client area smaller than the grip, the rectangle reaches into negative coordinates;
      // the tests for 0 keep the frame and caption out of it.
      if (pt.x >= 0 && pt.y >= 0 && ::PtInRect(&m_gripRect, pt)) {
        result = HTBOTTOMRIGHT;
        return true;
      }
      break;
    }

    case WM_PAINT: {
      fw::PaintDC dc(m_hWnd);
      // A maximised dialog cannot be dragged larger, so it shows no grip. The PaintDC is needed
      // even then, as it validates the area and stops further WM_PAINT messages.
      if (!::IsZoomed(m_hWnd))
        ::DrawFrameControl(dc.get(), &m_gripRect, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
      result = 0;
      return true;
    }

    case WM_SIZE:
      if (wp == SIZE_MAXSHOW || wp == SIZE_MAXHIDE || !m_initialized) break;
      ArrangeLayout();
      // Leaves the switch so that the base class sees the message too.
      break;

    default:
      break;
  }
  return fw::Dialog::OnMessage(msg, wp, lp, result);
}
