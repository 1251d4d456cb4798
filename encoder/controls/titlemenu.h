// A pop-up menu with an owner-drawn title line at its top, filled with a
// horizontal gradient (msimg32's GradientFill, loaded at run time) or flat
// when the two colours are equal or the library is missing.
//
// The menu's owner window receives WM_MEASUREITEM and WM_DRAWITEM for the
// title; it passes them on with HandleOwnerMessage.
#pragma once

#include <windows.h>

#include "fw/handles.h"
#include "fw/menu.h"
#include "fw/text.h"

class CTitleMenu {
 public:
  CTitleMenu();
  virtual ~CTitleMenu();
  CTitleMenu(const CTitleMenu&) = delete;
  CTitleMenu& operator=(const CTitleMenu&) = delete;

  // The menu: a new empty pop-up menu, or one taken over (destroyed with this object).
  bool CreatePopupMenu();
  void Attach(HMENU menu);
  HMENU GetSafeHmenu() const { return m_menu.get(); }

  // Stores the title and inserts it as item 0: owner-drawn, disabled, id 0.
  void AddMenuTitle(const fw::tstring& title);
  const fw::tstring& GetTitle() const { return m_strTitle; }

  void SetColor(COLORREF start) { m_crStart = start; }
  void SetGradientColor(COLORREF end) { m_crEnd = end; }
  void SetTextColor(COLORREF text) { m_crText = text; }
  void SetEdge(bool drawEdge, UINT edgeKind = BDR_SUNKENINNER) {
    m_bDrawEdge = drawEdge;
    m_nEdge = edgeKind;
  }
  bool IsGradientAvailable() const { return m_bCanDoGradientFill; }

  // For the owner's message handler: handles WM_MEASUREITEM and WM_DRAWITEM
  // of this menu's title; false for every other message.
  bool HandleOwnerMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  virtual void DrawItem(const DRAWITEMSTRUCT& dis);
  virtual void MeasureItem(MEASUREITEMSTRUCT& mis);

 private:
  using GradientFillFn = BOOL(WINAPI*)(HDC, TRIVERTEX*, ULONG, void*, ULONG, ULONG);

  fw::UniqueMenu m_menu;
  fw::tstring m_strTitle;
  fw::UniqueFont m_font;
  COLORREF m_crStart;
  COLORREF m_crEnd;
  COLORREF m_crText;
  fw::UniqueModule m_hMsimg;
  GradientFillFn m_pGradientFill = nullptr;
  bool m_bCanDoGradientFill = false;
  bool m_bDrawEdge = false;
  UINT m_nEdge = BDR_SUNKENINNER;
};
