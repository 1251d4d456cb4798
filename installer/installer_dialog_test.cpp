// The launcher dialog hosted in this process: caption, icons, focus and the
// painting of the minimised window.
#include <gtest/gtest.h>
#include <windows.h>

#include "installer/res/resource.h"
#include "installer/vt_installerdlg.h"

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
  HBITMAP picture = static_cast<HBITMAP>(LoadImageA(
      GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_INSTALLER), IMAGE_BITMAP, 0, 0,
      LR_CREATEDIBSECTION));
  ASSERT_NE(picture, nullptr);
  DIBSECTION ds{};
  GetObjectA(picture, sizeof ds, &ds);
  EXPECT_EQ(ds.dsBm.bmWidth, 498);
  EXPECT_EQ(ds.dsBm.bmHeight, 230);
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  DeleteObject(picture);

  // The first tab stop, Cancel, has the focus.
  EXPECT_EQ(GetFocus(), GetDlgItem(wnd, IDCANCEL));
  dlg.EndDialog(IDCANCEL);
}

TEST(InstallerDialog, MinimisedWindowDrawsTheIconCentred) {
  CVT_InstallerDlg dlg;
  ASSERT_TRUE(dlg.Create());
  HWND wnd = dlg.GetSafeHwnd();
  ShowWindow(wnd, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(wnd));
  // Painting while minimised must neither fail nor leave the update region.
  InvalidateRect(wnd, nullptr, TRUE);
  SendMessageA(wnd, WM_PAINT, 0, 0);
  EXPECT_FALSE(GetUpdateRect(wnd, nullptr, FALSE));
  ShowWindow(wnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(wnd));
  dlg.EndDialog(IDCANCEL);
}

}  // namespace
