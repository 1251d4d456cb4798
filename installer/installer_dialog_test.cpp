// The launcher dialog hosted in this process: caption, icons, focus and the
// painting of the minimised window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "installer/res/resource.h"
#include "installer/vt_installerdlg.h"
#include "tests/support/wintest.h"

namespace {

TEST(InstallerDialog, InitialisationSetsCaptionIconsAndFocus) {
  CVT_InstallerDlg dlg;
  ASSERT_TRUE(dlg.Create());
  HWND wnd = dlg.GetSafeHwnd();
  EXPECT_EQ(dlg.GetWindowText(), "VT Installer");

  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(wnd, WM_GETICON, ICON_BIG, 0)), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(wnd, WM_GETICON, ICON_SMALL, 0)), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(wnd, WM_QUERYDRAGICON, 0, 0)), icon);

  // Icon 128: one 32 x 32 image.
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  GetObjectA(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  // Bitmap 129: 498 x 230, 24 bits per pixel.
  HBITMAP picture =
      static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_INSTALLER),
                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(picture, nullptr);
  DIBSECTION ds{};
  GetObjectA(picture, sizeof ds, &ds);
  EXPECT_EQ(ds.dsBm.bmWidth, 498);
  EXPECT_EQ(ds.dsBm.bmHeight, 230);
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  DeleteObject(picture);

  // The first tab stop, Cancel, has the focus.
  EXPECT_EQ(wintest::FocusIn(wnd), GetDlgItem(wnd, IDCANCEL));
  dlg.EndDialog(IDCANCEL);
}

// A top-down 32-bit bitmap's description.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  return bi;
}

// The whole window's pixels (0x00RRGGBB, top-down) as it shows them.
std::vector<uint32_t> WindowPixels(HWND wnd, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  HDC dc = GetWindowDC(wnd);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO bi = TopDown32(width, height);
  GetDIBits(mem, bmp, 0, height, pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(wnd, dc);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// The icon as the system draws it on a plain background.
std::vector<uint32_t> IconOn(HICON icon, uint32_t background, int cx, int cy) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = TopDown32(cx, cy);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  HBRUSH brush =
      CreateSolidBrush(RGB(background >> 16, (background >> 8) & 0xFF, background & 0xFF));
  RECT all{0, 0, cx, cy};
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  DrawIcon(mem, 0, 0, icon);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                               static_cast<const uint32_t*>(bits) + cx * cy);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

TEST(InstallerDialog, MinimisedWindowDrawsTheIconCentred) {
  CVT_InstallerDlg dlg;
  ASSERT_TRUE(dlg.Create());
  HWND wnd = dlg.GetSafeHwnd();
  ShowWindow(wnd, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(wnd));
  ShowWindow(wnd, SW_RESTORE);
  ASSERT_FALSE(IsIconic(wnd));

  // Minimised in place, by the style alone, so that the painting of a
  // minimised window lands in an area big enough to see it; the controls are
  // hidden as a minimised window's are.
  ShowWindow(wnd, SW_SHOW);
  for (HWND child = GetWindow(wnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ShowWindow(child, SW_HIDE);
  SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowLongA(wnd, GWL_STYLE, GetWindowLongA(wnd, GWL_STYLE) | WS_MINIMIZE);
  ASSERT_TRUE(IsIconic(wnd));
  InvalidateRect(wnd, nullptr, TRUE);
  UpdateWindow(wnd);
  EXPECT_FALSE(GetUpdateRect(wnd, nullptr, FALSE)) << "the paint validates the window";

  // A minimised window paints through a DC whose origin is the window's
  // corner; the icon is centred by the client rectangle's size.
  RECT window, client;
  GetWindowRect(wnd, &window);
  GetClientRect(wnd, &client);
  POINT at{0, 0};
  ClientToScreen(wnd, &at);
  const int width = window.right - window.left, height = window.bottom - window.top;
  const int left = at.x - window.left, top = at.y - window.top;  // the client area in the window
  std::vector<uint32_t> shown = WindowPixels(wnd, width, height);
  auto pixel = [&](int x, int y) { return shown[static_cast<size_t>(y) * width + x]; };

  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  int x0 = (client.right - cx + 1) / 2, y0 = (client.bottom - cy + 1) / 2;
  uint32_t background = pixel(left, top + client.bottom - 1);
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
  std::vector<uint32_t> want = IconOn(icon, background, cx, cy);
  int differing = 0, iconPixels = 0;
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      uint32_t w = want[static_cast<size_t>(y) * cx + x];
      iconPixels += w != background;
      differing += pixel(x0 + x, y0 + y) != w;
    }
  ASSERT_GT(iconPixels, 100) << "the icon has pixels of its own";
  EXPECT_EQ(differing, 0) << "the icon drawn at (" << x0 << ", " << y0 << ")";
  // The rest of the painted area is the erased background.
  int stray = 0;
  for (int y = top; y < top + client.bottom; ++y)
    for (int x = left; x < left + client.right; ++x)
      if (x < x0 || x >= x0 + cx || y < y0 || y >= y0 + cy) stray += pixel(x, y) != background;
  EXPECT_EQ(stray, 0);

  SetWindowLongA(wnd, GWL_STYLE, GetWindowLongA(wnd, GWL_STYLE) & ~WS_MINIMIZE);
  dlg.EndDialog(IDCANCEL);
}

}  // namespace
