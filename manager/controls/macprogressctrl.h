// CMacProgressCtrl: a standard progress bar (range and position are the
// control's own) that paints itself as a bevelled bar shaded from one base
// colour, without flicker through a memory bitmap.
//
// Attach it to a progress-bar item (fw::Dialog::AttachItem) or to any
// progress-bar window (SubclassWindow).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "fw/handles.h"
#include "fw/paintedcontrol.h"

class CMacProgressCtrl : public fw::PaintedControl {
 public:
  CMacProgressCtrl();  // base colour: the system's highlight colour

  void SetRange(int lower, int upper) { Send(PBM_SETRANGE32, lower, upper); }
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos) { return static_cast<int>(Send(PBM_SETPOS, pos)); }
  int GetPos() const { return static_cast<int>(Send(PBM_GETPOS)); }
  int StepIt() { return static_cast<int>(Send(PBM_STEPIT)); }
  int SetStep(int step) { return static_cast<int>(Send(PBM_SETSTEP, step)); }

  // A new base colour: all shades and pens are derived again.
  void SetColor(COLORREF base);
  COLORREF GetColor() const { return m_base; }

  // Each colour part +30 (unchanged where that would pass 255) or −30
  // (unchanged where it is below 30).
  static COLORREF LightenColor(COLORREF color, int amount = 30);
  static COLORREF DarkenColor(COLORREF color, int amount = 30);

  void Paint(HDC dc) override;

 protected:
  bool WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void DeriveShades();
  void DrawBar(HDC dc, const RECT& bar);

  COLORREF m_base = 0;
  COLORREF m_light1 = 0, m_light2 = 0, m_light3 = 0;
  COLORREF m_dark1 = 0, m_dark2 = 0;
  COLORREF m_darkShadow = 0, m_shadow = 0, m_midShadow = 0;
  fw::UniquePen m_penBase, m_penLight1, m_penLight2, m_penDark1, m_penDark2;
  fw::UniquePen m_penDarkShadow, m_penMidShadow, m_penShadow;
};
