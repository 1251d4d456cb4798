// CBitmapDialog: a dialog that paints a bitmap as its background and can take
// the bitmap's shape (every pixel of one colour cut away), with transparent
// static texts and, if asked, dragging by any point.
//
// CDibPreview: a static control that shows a device-independent bitmap given
// as a header and a block of pixel data: 1:1 at the top-left corner when it
// fits, squeezed to the control in each direction where it does not.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

#include "fw/dialog.h"
#include "fw/handles.h"
#include "fw/paintedcontrol.h"

class CBitmapDialog : public fw::Dialog {
 public:
  explicit CBitmapDialog(UINT templateId, HWND parent = nullptr);
  CBitmapDialog(UINT templateId, HWND parent, const TCHAR* bitmapName);
  CBitmapDialog(UINT templateId, HWND parent, UINT bitmapId);
  CBitmapDialog(UINT templateId, HWND parent, HBITMAP bitmap);  // borrowed
  ~CBitmapDialog() override;

  // Drop the current bitmap and load an owned one from the resource module
  // or a file. False (and no bitmap) when loading fails.
  bool LoadBitmap(const TCHAR* resourceName);
  bool LoadBitmap(UINT resourceId);
  bool LoadBitmapFile(const TCHAR* path);
  // Drop the current bitmap and borrow `bitmap` (the caller keeps it alive).
  void SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const { return m_bitmap; }
  bool HasBitmap() const { return m_hasBitmap; }

  // Cut the window to the bitmap: the frame plus every run of pixels that is
  // not of the transparent colour. Each call rebuilds the shape.
  void SetShapedWindow(bool on);
  void SetTransparentColor(COLORREF color);
  // Static controls (except track bars) drawn over the bitmap.
  void SetTransparentStatics(bool on) { m_transparentStatics = on; }
  // A left-button press anywhere drags the window.
  void SetDragAnywhere(bool on) { m_dragAnywhere = on; }

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  BOOL OnInitDialog() override;  // applies the shape to the new window

 private:
  void FreeBitmap();
  bool TakeLoaded(HBITMAP bitmap);
  void UpdateShape();

  HBITMAP m_bitmap = nullptr;
  bool m_ownsBitmap = false;
  bool m_hasBitmap = false;
  bool m_shaped = false;
  COLORREF m_transparentColor = CLR_INVALID;  // not set: nothing is cut away
  bool m_transparentStatics = true;
  HBRUSH m_hollowBrush;
  bool m_dragAnywhere = false;
};

class CDibPreview : public fw::PaintedControl {
 public:
  // A BITMAPINFOHEADER and room for 256 colour entries.
  static constexpr size_t HEADER_SIZE = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);

  CDibPreview();

  // Copies the header and the colour table it announces.
  void SetHeader(const BITMAPINFO* header);
  // A copy of the pixel block (row layout as the header says); repaints. An
  // empty block is ignored.
  void SetPixelData(const void* data, size_t length);
  void ClearPixelData();
  bool HasPixelData() const { return !m_pixels.empty(); }

  // Pixels of the transparent colour show the button face.
  void SetTransparent(bool on, bool repaint = true);
  void SetTransparentColor(COLORREF color, bool repaint = true);

  void Paint(HDC dc) override;

 private:
  static size_t NeededBytes(const BITMAPINFOHEADER& header);
  bool SampleShown(int w, int hh, std::array<BYTE, HEADER_SIZE>* header);
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(m_header.data()); }
  void Repaint() {
    if (m_hWnd) Invalidate();
  }

  alignas(4) std::array<BYTE, HEADER_SIZE> m_header{};
  std::vector<BYTE> m_pixels;
  std::vector<BYTE> m_sampled;  // what a paint of a larger picture shows
  bool m_transparent = false;
  COLORREF m_transparentColor = RGB(255, 0, 255);
};
