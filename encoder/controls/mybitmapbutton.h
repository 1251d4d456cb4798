// An owner-drawn button painted with bitmaps: normal, pressed, focus and
// disabled. The button takes the keyboard focus while the mouse pointer is
// over it, so its focus image serves as the hover image; the focus goes back
// to the window that had it when the pointer leaves or the button is released.
#pragma once

#include <windows.h>

#include "fw/handles.h"
#include "fw/subclass.h"

class CMyBitmapButton : public fw::SubclassedControl {
 public:
  CMyBitmapButton() = default;
  ~CMyBitmapButton() override = default;

  // Loads the images from the resource module by id (0: none). The normal
  // image is required.
  bool LoadBitmaps(UINT normal, UINT selected = 0, UINT focus = 0, UINT disabled = 0);
  // Takes bitmaps over (nullptr: none).
  void SetBitmaps(HBITMAP normal, HBITMAP selected, HBITMAP focus, HBITMAP disabled);
  // Sizes the button to its normal image.
  void SizeToContent();

  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // Owner-draw paint.
  virtual void DrawItem(const DRAWITEMSTRUCT& dis);

  bool m_bTransparent = false;  // leave out m_crTransparent when copying
  COLORREF m_crTransparent = RGB(255, 0, 255);
  bool m_bDrawCaption = false;  // draw the window text over the image

 protected:
  void OnAttached() override;
  bool WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  fw::UniqueBitmap m_bmpNormal, m_bmpSelected, m_bmpFocus, m_bmpDisabled;
  HWND m_hWndPrevFocus = nullptr;
};
