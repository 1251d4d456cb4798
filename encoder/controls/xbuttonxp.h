// The themed push button: owner-drawn, painted with the visual style when one
// is active (normal, hot, pressed, disabled and default looks) and with a
// classic three-dimensional look otherwise; an optional icon beside the text;
// works with the mouse, Space and Enter; optional toggle mode and flat
// toolbar look over the parent's saved background.
//
// Attach it to a push button of a dialog template (Dialog::AttachItem); the
// clicks reach the parent as BN_CLICKED with the control's id.
#pragma once

#include <windows.h>

#include <string>

#include "encoder/controls/oddbutton.h"
#include "encoder/controls/xthemehelper.h"
#include "fw/handles.h"

class CXButtonXP : public COddButton {
 public:
  enum IconAlignment { kIconLeft = 1, kIconRight = 2 };

  CXButtonXP() = default;
  ~CXButtonXP() override;

  // Takes the icon over (nullptr: none), builds its grey copy, puts it left
  // of the text and redraws at once.
  CXButtonXP& SetIcon(HICON icon);
  // Loads icon `id` from the resource module in the size asked for (0, 0:
  // the resource's own size), then as above.
  CXButtonXP& SetIcon(UINT id, int cx = 0, int cy = 0);
  CXButtonXP& SetIconAlignment(int alignment);
  HICON GetIcon() const { return m_icon.get(); }
  HICON GetGreyIcon() const { return m_greyIcon.get(); }

  // Toggle mode: each click flips the toggled state.
  CXButtonXP& SetToggle(bool on);
  bool IsToggle() const { return m_bToggle; }
  bool GetToggleState() const { return m_bToggled; }
  CXButtonXP& SetToggleState(bool toggled);

  // Draw with the visual style when one is active (default on).
  CXButtonXP& EnableTheming(bool on);
  bool IsThemingEnabled() const { return m_bEnableTheming; }
  // Flat look over the parent's saved background, theme class "Toolbar".
  CXButtonXP& SetDrawToolbar(bool on);
  // Colours; kDefaultColor restores the system colour (button face, button
  // text). A custom colour turns the visual style off.
  static constexpr COLORREF kDefaultColor = static_cast<COLORREF>(-1);
  CXButtonXP& SetBackgroundColor(COLORREF color);
  CXButtonXP& SetTextColor(COLORREF color);

  // Whether the next paint uses the visual style.
  bool IsThemed() const;
  bool IsHot() const { return m_bHot; }

  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // Owner-draw paint.
  virtual void DrawItem(const DRAWITEMSTRUCT& dis);

 protected:
  bool WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void SaveParentBackground();
  void DrawIcon(HDC dc, const RECT& item, bool hasText, bool pressed, bool disabled, bool themed,
                RECT* textArea) const;
  void DrawText(HDC dc, const std::wstring& text, const RECT& area, bool hasIcon, bool pressed,
                bool disabled, bool themed) const;
  void CloseTheme();
  void RedrawNow();

  bool m_bFirstTime = true;
  bool m_bHot = false;
  bool m_bToggled = false;
  bool m_bToggle = false;
  bool m_bLButtonDown = false;
  bool m_bDoubleClick = false;
  bool m_bEnableTheming = true;
  bool m_bDrawToolbar = false;
  HTHEME m_hTheme = nullptr;
  fw::UniqueIcon m_icon;
  fw::UniqueIcon m_greyIcon;
  int m_nIconAlign = kIconLeft;
  RECT m_rectParentBg = {0, 0, 0, 0};
  fw::UniqueBitmap m_bmpParentBg;  // the parent's pixels under the button
  COLORREF m_crBackground = kDefaultColor;
  COLORREF m_crText = kDefaultColor;
};
