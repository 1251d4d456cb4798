// A static text control with its own text colour and background brush,
// answered through the colour request its parent reflects back to it.
#pragma once

#include <windows.h>

#include "fw/control.h"
#include "fw/handles.h"

class CMyStatic : public fw::Control {
 public:
  CMyStatic();
  ~CMyStatic() override;

  // Seen at the next repaint.
  void SetTextColor(COLORREF color) { m_crText = color; }
  // Also replaces the background brush by a solid brush of `color`.
  void SetBkColor(COLORREF color);

  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetBkColor() const { return m_crBk; }

  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  COLORREF m_crText;
  COLORREF m_crBk;
  fw::UniqueBrush m_brBk;
};
