// CResizableDialog: a dialog whose child controls follow its size by anchors
// (percentages of the client area), with a size grip in the bottom-right
// corner and a minimum size equal to its size at start.
//
// A subclass calls CResizableDialog::OnInitDialog first, anchors its controls
// with AnchorControl and passes the messages it does not handle (at least
// WM_SIZE, WM_PAINT, WM_NCHITTEST, WM_GETMINMAXINFO) on to
// CResizableDialog::OnMessage.
#pragma once

#include <windows.h>

#include <vector>

#include "fw/dialog.h"

class CResizableDialog : public fw::Dialog {
 public:
  // Anchor points in percent of the client width and height.
  static constexpr POINT ANCHOR_TOPLEFT = {0, 0};
  static constexpr POINT ANCHOR_TOPRIGHT = {100, 0};
  static constexpr POINT ANCHOR_BOTTOMLEFT = {0, 100};
  static constexpr POINT ANCHOR_BOTTOMRIGHT = {100, 100};
  static constexpr POINT ANCHOR_NONE = {-1, -1};  // bottom-right: same as top-left

  explicit CResizableDialog(UINT templateId, HWND parent = nullptr);

  // Registers a child control: its corners keep their offsets from the anchor
  // points. Returns false when `control` is not a child of the dialog or the
  // top-left anchor is none.
  bool AnchorControl(HWND control, POINT topLeft, POINT bottomRight = ANCHOR_NONE);
  bool AnchorControl(int id, POINT topLeft, POINT bottomRight = ANCHOR_NONE);

  SIZE GetMinSize() const { return m_minSize; }
  const RECT& GetGripRect() const { return m_gripRect; }

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnDestroyed() override;

  // Moves the anchored controls to the current client size, all at once.
  void ArrangeLayout();

 private:
  struct LayoutAnchor {
    HWND window;
    POINT topLeft;
    POINT topLeftMargin;
    POINT bottomRight;
    POINT bottomRightMargin;
  };
  void UpdateGripRect();

  SIZE m_gripSize = {0, 0};
  RECT m_gripRect = {0, 0, 0, 0};
  SIZE m_minSize = {0, 0};
  bool m_initialized = false;
  std::vector<LayoutAnchor> m_anchors;
};
