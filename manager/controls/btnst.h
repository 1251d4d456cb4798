// CBtnST: the owner-drawn push button of the Manager's windows. It shows a
// pair of bitmaps (the "in" picture while the pointer is over it, while it is
// pressed or checked, the "out" picture otherwise) with an optional caption,
// in a flat look that lights up under the pointer. A template button whose
// style is a check box becomes a two-state button (check-box mode).
//
// Attach it to a template button (fw::Dialog::AttachItem); the button is made
// owner-drawn on attaching and its mouse messages are seen through the
// subclass.
#pragma once

#include <windows.h>

#include "fw/handles.h"
#include "fw/subclass.h"

class CBtnST : public fw::SubclassedControl {
 public:
  // Results of LoadImagePair and SetImagePair.
  enum : DWORD {
    BTNST_OK = 0,
    BTNST_INVALIDRESOURCE = 1,  // a resource or image could not be loaded or read
    BTNST_FAILEDMASK = 2,       // a bitmap mask could not be built
  };
  // Indexes of the state colours.
  enum ColorIndex {
    BTNST_COLOR_BK_IN = 0,     // background while hot or pressed
    BTNST_COLOR_FG_IN = 1,     // text while hot or pressed
    BTNST_COLOR_BK_OUT = 2,    // background normally
    BTNST_COLOR_FG_OUT = 3,    // text normally
    BTNST_COLOR_BK_FOCUS = 4,  // background while focused
    BTNST_COLOR_FG_FOCUS = 5,  // text while focused
    BTNST_MAX_COLORS = 6
  };

  CBtnST();
  ~CBtnST() override;

  // Loads both bitmaps from the resource module and calls SetImagePair.
  // `outId` 0: no out picture (the in picture is shown always).
  DWORD LoadImagePair(UINT inId, COLORREF inTransparent, UINT outId, COLORREF outTransparent);
  // Takes both bitmaps (the out one may be empty); pixels of each transparent
  // colour let the button's face show through. Drops all images first;
  // repaints.
  DWORD SetImagePair(fw::UniqueBitmap in, COLORREF inTransparent, fw::UniqueBitmap out,
                     COLORREF outTransparent);

  void SetFlatBorder(bool on, bool repaint = true);
  void SetFlatFocusRect(bool on, bool repaint = true);
  // Check-box mode only; any non-zero value checks.
  void SetChecked(int value, bool repaint = true);
  bool IsChecked() const { return m_checked; }
  bool IsCheckBox() const { return m_checkBox; }
  bool IsHot() const { return m_hot; }
  bool IsDefault() const { return m_default; }
  // Margins 0, and the button resized (not moved) to the in picture.
  void FitToImage();

  void SetColor(ColorIndex index, COLORREF color, bool repaint = true);
  COLORREF GetColor(ColorIndex index) const { return m_colors[index]; }
  // Back to the system's button-face and button-text colours.
  void SetDefaultColors(bool repaint = true);
  // Draw the pictures of a disabled button with the system's disabled effect.
  void SetGreyDisabled(bool on, bool repaint = true);

  void Click() { Send(BM_CLICK); }

 protected:
  void OnAttached() override;
  bool WindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  // The owner-draw paint and its steps; `textArea` is where the caption goes
  // (the picture narrows it).
  virtual void DrawItem(const DRAWITEMSTRUCT& dis);
  virtual void PaintFace(HDC dc, const RECT& item);
  virtual void PaintFrame(HDC dc, const RECT& item);
  virtual void PaintBitmap(HDC dc, bool hasText, const RECT& item, RECT& textArea);
  virtual void PaintCaption(HDC dc, const fw::tstring& text, RECT& textArea);

  bool m_pressed = false;
  bool m_focused = false;
  bool m_disabled = false;
  bool m_hot = false;

 private:
  struct Image {
    fw::UniqueBitmap bitmap;  // transparent pixels turned black
    fw::UniqueBitmap mask;    // 1 where the picture is transparent
    int width = 0;
    int height = 0;
    COLORREF transparent = 0;
  };
  DWORD StoreImage(Image& image, fw::UniqueBitmap bitmap, COLORREF transparent);
  void FreeImages();
  void EndHover();
  void Repaint() {
    if (m_hWnd) Invalidate();
  }
  const Image* ChooseImage() const;

  bool m_flat = true;
  bool m_trackInactive = true;
  bool m_flatBorder = true;
  bool m_flatFocusRect = false;
  bool m_greyDisabled = true;
  POINT m_pressShift = {1, 1};
  int m_marginX = 3;
  int m_marginY = 3;
  COLORREF m_colors[BTNST_MAX_COLORS] = {};
  bool m_checkBox = false;
  bool m_checked = false;
  bool m_default = false;
  UINT m_kind = 31;   // the low five style bits of the template; 31 until attached
  Image m_images[2];  // 0 in, 1 out
};
