// The Manager's controls and splash window hosted in this process, driven with
// window messages and rendered into bitmaps whose pixels are checked.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "manager/controls/bitmapdialog.h"
#include "manager/controls/btnst.h"
#include "manager/controls/controls_test_res.h"
#include "manager/controls/macprogressctrl.h"
#include "manager/controls/resizabledialog.h"
#include "manager/shell/splashscreenex.h"
#include "tests/support/wintest.h"

namespace {

// The key colour passed for the test bitmaps. It differs from the picture colours, so a magenta
// pixel in a rendering means that nothing was masked out there.
const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kInColor = RGB(0xc0, 0, 0);   // IDB_TEST_IN
const COLORREF kOutColor = RGB(0, 0, 0xc0);  // IDB_TEST_OUT
const COLORREF kGreen = RGB(0, 0xc0, 0);     // the square of IDB_TEST_SHAPE

// Read again at each call, so the expected pixels follow whatever system colours are in force.
COLORREF Face() { return GetSysColor(COLOR_BTNFACE); }

// A window's client area as drawn by the given message into a 32-bit bitmap.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  COLORREF at(int x, int y) const {
    // A 32-bit pixel holds blue in its low byte while a COLORREF holds red there, so the parts are
    // swapped: 0x00C00000 in px becomes RGB(0xc0, 0, 0). The coordinates are not checked and must
    // lie inside the picture.
    uint32_t v = px[static_cast<size_t>(y) * width + x];
    return RGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  }
};

// The window draws into a memory DC passed as wParam. SendMessage returns after the drawing is
// done, so no paint message has to be pumped. Callers pass WM_ERASEBKGND with flags 0 to see the
// background alone.
Picture Render(HWND wnd, UINT msg = WM_PRINTCLIENT, LPARAM flags = PRF_CLIENT) {
  RECT rc;
  GetClientRect(wnd, &rc);
  Picture pic;
  pic.width = rc.right;
  pic.height = rc.bottom;
  BITMAPINFO bi{};
  // The negative height makes the bitmap top-down, so row 0 is the top line. Rows of 32-bit pixels
  // need no padding, which is why y * width + x finds a pixel.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), pic.width, -pic.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  fw::UniqueBitmap dib(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  fw::MemoryDC dc(nullptr);
  {
    fw::SelectGuard sel(dc.get(), dib.get());
    // A colour that no test expects from a control: pixels still RGB(1, 2, 3) afterwards were not
    // painted by the window.
    fw::UniqueBrush marker(CreateSolidBrush(RGB(1, 2, 3)));
    FillRect(dc.get(), &rc, marker.get());
    SendMessageA(wnd, msg, reinterpret_cast<WPARAM>(dc.get()), flags);
    // GDI may batch its calls. They have to be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
  }
  const auto* p = static_cast<const uint32_t*>(bits);
  // The pixels are copied because their memory belongs to the DIB section, which is released on
  // return.
  pic.px.assign(p, p + static_cast<size_t>(pic.width) * pic.height);
  return pic;
}

using wintest::PumpUntil;

// Gives the child's outer rectangle in the parent's client coordinates. Mapping two points
// converts both corners of the RECT at once.
RECT ChildRect(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Bounding box and pixel count of a window's region.
struct RegionInfo {
  RECT box{};
  long area = 0;
  bool exists = false;
};
RegionInfo WindowRegion(HWND wnd) {
  RegionInfo info;
  // GetWindowRgn copies into a region that already exists, so an empty one is made first. A window
  // without a region yields ERROR, reported as exists == false with area 0.
  fw::UniqueRgn rgn(CreateRectRgn(0, 0, 0, 0));
  if (GetWindowRgn(wnd, rgn.get()) == ERROR) return info;
  info.exists = true;
  GetRgnBox(rgn.get(), &info.box);
  // The first call asks for the size needed and the second fills the buffer. The rectangles of a
  // region do not overlap, so the sum of their areas is its pixel count.
  DWORD size = GetRegionData(rgn.get(), 0, nullptr);
  std::vector<BYTE> data(size);
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  GetRegionData(rgn.get(), size, rd);
  const RECT* r = reinterpret_cast<const RECT*>(rd->Buffer);
  for (DWORD i = 0; i < rd->rdh.nCount; ++i)
    info.area += (r[i].right - r[i].left) * (r[i].bottom - r[i].top);
  return info;
}

// --- CBtnST ---------------------------------------------------------------------

class ButtonHost : public fw::Dialog {
 public:
  ButtonHost() : fw::Dialog(IDD_TEST_BUTTONS) {}
  CBtnST push, check, labelled;
  int pushClicks = 0, checkClicks = 0;

 protected:
  BOOL OnInitDialog() override {
    AttachItem(IDC_TEST_PUSH, push);
    AttachItem(IDC_TEST_CHECK, check);
    AttachItem(IDC_TEST_LEFT, labelled);
    // `labelled` is left without pictures here, and its own test loads them. Without flat border
    // and focus rectangle, edge pixels such as (0, 20) come from the picture or the face.
    for (CBtnST* b : {&push, &check}) {
      EXPECT_EQ(b->LoadImagePair(IDB_TEST_IN, kMagenta, IDB_TEST_OUT, kMagenta), CBtnST::BTNST_OK);
      b->SetFlatBorder(false);
      b->SetFlatFocusRect(false);
    }
    return TRUE;
  }
  // Counts what arrives at the parent, so a click that a button swallows or reports twice shows in
  // the totals.
  bool OnCommand(UINT id, UINT code, HWND) override {
    if (code != BN_CLICKED) return false;
    if (id == IDC_TEST_PUSH) ++pushClicks;
    if (id == IDC_TEST_CHECK) ++checkClicks;
    return true;
  }
};

// Sends press and release synchronously, so the parent's counters are up to date on return.
// Windows replaces the second press of a double click by WM_LBUTTONDBLCLK; Click(b) followed by
// Click(b, true) therefore gives the real sequence of down, up, double click, up.
void Click(HWND button, bool doubleClick = false) {
  SendMessageA(button, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON,
               MAKELPARAM(5, 5));
  SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// The pointer moves onto the button's centre (the button finds the window
// under it and its dialog's activation, which another test's window may
// take).
void Hover(HWND button) {
  EXPECT_TRUE(wintest::PointAt(GetParent(button), button, {88, 18}))
      << "another window stayed over the button";
}

TEST(BtnST, AttachingMakesTheButtonOwnerDrawnAndKeepsItsKind) {
  ButtonHost host;
  ASSERT_TRUE(host.Create());
  // The low style bits hold the button type. BS_OWNERDRAW takes the place of the earlier type
  // there, so check box and default button have to be remembered by the class, which the following
  // checks ask about.
  for (CBtnST* b : {&host.push, &host.check, &host.labelled})
    EXPECT_EQ(GetWindowLongA(b->GetSafeHwnd(), GWL_STYLE) & 0x1F, BS_OWNERDRAW);
  EXPECT_FALSE(host.push.IsCheckBox());
  EXPECT_TRUE(host.check.IsCheckBox());
  EXPECT_TRUE(host.labelled.IsDefault());
  // The dialog manager learns from this answer which button is the default one, as the style no
  // longer tells it.
  EXPECT_TRUE(SendMessageA(host.labelled.GetSafeHwnd(), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
  EXPECT_TRUE(SendMessageA(host.push.GetSafeHwnd(), WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON);
  // A missing resource leaves the button without pictures.
  EXPECT_EQ(host.push.LoadImagePair(9999, kMagenta, IDB_TEST_OUT, kMagenta),
            CBtnST::BTNST_INVALIDRESOURCE);
}

TEST(BtnST, ShowsTheOutPictureNormallyAndTheInPictureWhileHotPressedOrChecked) {
  ButtonHost host;
  ASSERT_TRUE(host.Create());
  HWND dlg = host.GetSafeHwnd();
  ShowWindow(dlg, SW_SHOW);
  HWND push = host.push.GetSafeHwnd(), check = host.check.GetSafeHwnd();

  RECT before = ChildRect(dlg, push);
  host.push.FitToImage();
  host.check.FitToImage();
  RECT after = ChildRect(dlg, push);
  // Fitting takes over the picture's size and keeps the top-left corner where it was.
  EXPECT_EQ(after.right - after.left, 177);
  EXPECT_EQ(after.bottom - after.top, 37);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  UpdateWindow(dlg);
  wintest::SaveScreenshot("controls_btnst");

  Picture normal = Render(push);
  EXPECT_EQ(normal.at(88, 18), kOutColor);
  EXPECT_EQ(normal.at(2, 2), Face());  // the magenta corner shows the face
  EXPECT_EQ(normal.at(0, 20), kOutColor);

  // BM_SETSTATE gives the pressed look without a click, so no mouse capture or notification is
  // involved.
  SendMessageA(push, BM_SETSTATE, TRUE, 0);
  Picture pressed = Render(push);
  EXPECT_EQ(pressed.at(88, 18), kInColor);
  EXPECT_EQ(pressed.at(0, 20), Face());  // moved by the press shift (1, 1)
  EXPECT_EQ(pressed.at(1, 20), kInColor);
  // Shifted by (1, 1), this is the picture's pixel (9, 9), the last one of its 10 x 10 magenta
  // corner. Without the shift it would have the picture's own colour.
  EXPECT_EQ(pressed.at(10, 10), Face());
  SendMessageA(push, BM_SETSTATE, FALSE, 0);

  Hover(push);
  EXPECT_TRUE(host.push.IsHot());
  EXPECT_EQ(Render(push).at(88, 18), kInColor);
  // Sent by hand, because the real cursor still rests on the button.
  SendMessageA(push, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(host.push.IsHot());
  EXPECT_EQ(Render(push).at(88, 18), kOutColor);

  // With a caption the picture sits at the horizontal margin (3 pixels).
  ASSERT_EQ(host.labelled.LoadImagePair(IDB_TEST_IN, kMagenta, IDB_TEST_OUT, kMagenta),
            CBtnST::BTNST_OK);
  Picture labelled = Render(host.labelled.GetSafeHwnd());
  // This button was not fitted to the picture, so its middle row is taken from its actual height.
  const int mid = labelled.height / 2;
  EXPECT_EQ(labelled.at(2, mid), Face());
  EXPECT_EQ(labelled.at(3, mid), kOutColor);

  // Check-box mode: only the check state (or a press) shows the in picture.
  EXPECT_EQ(Render(check).at(88, 18), kOutColor);
  SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Render(check).at(88, 18), kInColor);
  // The check is cleared before hovering, so that the hot state alone could bring up the in
  // picture. For a check box it must not.
  host.check.SetChecked(0);
  Hover(check);
  EXPECT_TRUE(host.check.IsHot());
  EXPECT_EQ(Render(check).at(88, 18), kOutColor);
  host.EndDialog(IDCANCEL);
}

TEST(BtnST, ClicksReachTheParentAndADoubleClickIsTwoClicks) {
  ButtonHost host;
  ASSERT_TRUE(host.Create());
  ShowWindow(host.GetSafeHwnd(), SW_SHOW);
  HWND push = host.push.GetSafeHwnd(), check = host.check.GetSafeHwnd();

  Click(check);
  EXPECT_EQ(host.checkClicks, 1);
  EXPECT_TRUE(host.check.IsChecked());
  EXPECT_EQ(wintest::FocusIn(host.GetSafeHwnd()), check);
  Click(check);
  EXPECT_EQ(host.checkClicks, 2);
  EXPECT_FALSE(host.check.IsChecked());

  Click(push);
  Click(push, true);
  EXPECT_EQ(host.pushClicks, 2);
  Click(check);
  Click(check, true);
  EXPECT_EQ(host.checkClicks, 4);
  EXPECT_FALSE(host.check.IsChecked());
  host.EndDialog(IDCANCEL);
}

TEST(BtnST, ADisabledButtonIsEmbossedWithItsTransparentAreasLeftOut) {
  ButtonHost host;
  ASSERT_TRUE(host.Create());
  ShowWindow(host.GetSafeHwnd(), SW_SHOW);
  HWND push = host.push.GetSafeHwnd();
  host.push.FitToImage();
  // The focus is put on the button first, since a disabled window that keeps it would swallow the
  // keyboard.
  SetFocus(push);
  EnableWindow(push, FALSE);
  EXPECT_NE(GetFocus(), push);  // the focus moved on
  Picture pic = Render(push);
  // The opaque centre turns into the shadow colour, while the key-coloured corner at (2, 2) gets
  // no embossing and shows the face.
  EXPECT_EQ(pic.at(88, 18), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(pic.at(2, 2), Face());
  host.EndDialog(IDCANCEL);
}

// --- CResizableDialog -------------------------------------------------------------

class ResizeHost : public CResizableDialog {
 public:
  ResizeHost() : CResizableDialog(IDD_TEST_RESIZABLE) {}

 protected:
  BOOL OnInitDialog() override {
    // The base call comes first: it notes the starting size as the minimum and switches the layout
    // on. The anchors then take their margins from the client area as it is at this moment.
    CResizableDialog::OnInitDialog();
    EXPECT_TRUE(AnchorControl(IDC_TEST_LEFT, ANCHOR_TOPLEFT));
    EXPECT_TRUE(AnchorControl(IDC_TEST_RIGHT, ANCHOR_TOPRIGHT));
    // Refused before anything is stored, so the control keeps the one anchor set on the line
    // above.
    EXPECT_FALSE(AnchorControl(IDC_TEST_RIGHT, ANCHOR_NONE));
    return TRUE;
  }
};

TEST(ResizableDialog, AnchorsMinimumSizeAndGrip) {
  ResizeHost host;
  ASSERT_TRUE(host.Create());
  HWND dlg = host.GetSafeHwnd(), left = host.GetItem(IDC_TEST_LEFT),
       right = host.GetItem(IDC_TEST_RIGHT);
  ShowWindow(dlg, SW_SHOW);
  EXPECT_TRUE(GetWindowLongA(left, GWL_STYLE) & WS_CLIPSIBLINGS);  // a check box
  EXPECT_FALSE(GetWindowLongA(right, GWL_STYLE) & WS_CLIPSIBLINGS);

  RECT start;
  GetWindowRect(dlg, &start);
  // Outer sizes, borders included, because the minimum tracking size is counted the same way.
  const int w0 = start.right - start.left, h0 = start.bottom - start.top;
  RECT client;
  GetClientRect(dlg, &client);
  const RECT left0 = ChildRect(dlg, left), right0 = ChildRect(dlg, right);
  const int gap0 = client.right - right0.right;

  SetWindowPos(dlg, nullptr, 0, 0, w0 + 150, h0 + 80, SWP_NOMOVE | SWP_NOZORDER);
  // WM_SIZE is handled inside SetWindowPos, so the controls have already moved here. The right one
  // travels the full 150 pixels, keeping its width, its top and its gap to the edge; the left one
  // stays put.
  GetClientRect(dlg, &client);
  RECT right1 = ChildRect(dlg, right), left1 = ChildRect(dlg, left);
  EXPECT_EQ(client.right - right1.right, gap0);
  EXPECT_EQ(right1.right - right1.left, right0.right - right0.left);
  EXPECT_EQ(right1.top, right0.top);
  EXPECT_TRUE(EqualRect(&left1, &left0));

  // The grip answers as the bottom-right sizing border.
  POINT grip = {client.right - 2, client.bottom - 2};
  // WM_NCHITTEST carries screen coordinates, which the dialog maps back to its client area.
  ClientToScreen(dlg, &grip);
  EXPECT_EQ(SendMessageA(dlg, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTBOTTOMRIGHT);

  // Minimised and restored, the controls are back in place.
  ShowWindow(dlg, SW_MINIMIZE);
  ShowWindow(dlg, SW_RESTORE);
  // Margins are fixed when a control is anchored and not recomputed from current positions, so a
  // layout at the minimised size leaves no lasting displacement.
  RECT right2 = ChildRect(dlg, right);
  EXPECT_TRUE(EqualRect(&right2, &right1));

  // Never smaller than at start.
  MINMAXINFO mmi{};
  SendMessageA(dlg, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, w0);
  EXPECT_EQ(mmi.ptMinTrackSize.y, h0);
  // For a sizable window, SetWindowPos is held to the limits given by WM_GETMINMAXINFO too, so
  // asking for 100 x 50 less changes nothing.
  SetWindowPos(dlg, nullptr, 0, 0, w0 - 100, h0 - 50, SWP_NOMOVE | SWP_NOZORDER);
  RECT small;
  GetWindowRect(dlg, &small);
  EXPECT_EQ(small.right - small.left, w0);
  EXPECT_EQ(small.bottom - small.top, h0);
  host.EndDialog(IDCANCEL);
}

// --- CMacProgressCtrl -------------------------------------------------------------

TEST(MacProgressCtrl, HalfABarInTwoHundredPixelsWithItsShades) {
  // Registers the progress-bar class, which must exist before CreateWindowExA can use it.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  // A popup without border has a client area of exactly 200 x 20, so position 50 of 100 ends at x
  // = 100.
  HWND wnd = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  CMacProgressCtrl bar;
  bar.SubclassWindow(wnd);
  bar.SetRange(0, 100);
  bar.SetPos(50);
  // Chosen to reach both limits: red 240 cannot take +30 and green 20 cannot take -30, so each
  // stays as it is, while blue 100 moves both ways to 190 and 40.
  bar.SetColor(RGB(240, 20, 100));
  Picture pic = Render(wnd);

  const COLORREF light1 = RGB(240, 50, 130), light2 = RGB(240, 80, 160),
                 light3 = RGB(240, 110, 190);
  const COLORREF base = RGB(240, 20, 100), dark1 = RGB(210, 20, 70), dark2 = RGB(180, 20, 40);
  // With left and top 0, right 100 and bottom 20, the first ten entries go down column 50 through
  // the bevel's rows. The others check the left edge, the dark right columns 98 and 99, the shadow
  // at 101 and the bare face from 102 on.
  struct {
    int x, y;
    COLORREF color;
  } cases[] = {
      {50, 0, dark1},    {50, 1, base},
      {50, 2, light1},   {50, 3, light2},
      {50, 10, light3},  {50, 15, light2},
      {50, 16, light1},  {50, 17, base},
      {50, 18, dark1},   {50, 19, dark2},
      {0, 10, base},     {1, 17, light1},
      {1, 1, light1},    {98, 10, dark1},
      {99, 10, dark2},   {101, 10, GetSysColor(COLOR_3DSHADOW)},
      {102, 10, Face()}, {199, 19, Face()},
  };
  for (const auto& c : cases) EXPECT_EQ(pic.at(c.x, c.y), c.color) << "at " << c.x << "," << c.y;
  // This column mixes two system shadow colours, so it is only compared with the face.
  EXPECT_NE(pic.at(100, 10), Face());  // the bar ends at x = 100 with its shadow

  ShowWindow(wnd, SW_SHOWNOACTIVATE);
  UpdateWindow(wnd);
  wintest::SaveScreenshot("controls_progress");

  // At the lower limit the bar has no width, and not even its bevel or shadow may be drawn.
  bar.SetPos(0);
  Picture empty = Render(wnd);
  EXPECT_EQ(empty.at(0, 0), Face());
  EXPECT_EQ(empty.at(1, 10), Face());
  DestroyWindow(wnd);
}

// --- CBitmapDialog ----------------------------------------------------------------

class ShapeHost : public CBitmapDialog {
 public:
  ShapeHost() : CBitmapDialog(IDD_TEST_BITMAPDLG, nullptr, static_cast<UINT>(IDB_TEST_SHAPE)) {}
};

TEST(BitmapDialog, AShapedDialogKeepsExactlyTheOpaqueSquare) {
  ShapeHost host;
  // The constructor has loaded the bitmap already, before any window exists.
  ASSERT_TRUE(host.HasBitmap());
  ASSERT_TRUE(host.Create());
  HWND dlg = host.GetSafeHwnd();
  // Not at the screen origin, and larger than the 40 x 30 bitmap.
  SetWindowPos(dlg, nullptr, 123, 77, 80, 60, SWP_NOZORDER);
  host.SetShapedWindow(true);
  host.SetTransparentColor(kMagenta);
  // Region coordinates count from the window's own corner, so the position 123, 77 must not show
  // up in them. The green square starts at 5, 5 and is 10 x 10, which gives an exclusive right and
  // bottom of 15 and an area of 100.
  RegionInfo shaped = WindowRegion(dlg);
  ASSERT_TRUE(shaped.exists);
  EXPECT_EQ(shaped.area, 100);
  RECT square = {5, 5, 15, 15};
  EXPECT_TRUE(EqualRect(&shaped.box, &square));

  host.SetShapedWindow(false);
  RegionInfo whole = WindowRegion(dlg);
  // WindowRegion reports area 0 for a window without a region, so 4800 also demands that a region
  // covering the whole window is set.
  EXPECT_EQ(whole.area, 80 * 60);

  // The bitmap is the background, copied 1:1.
  Picture bg = Render(dlg, WM_ERASEBKGND, 0);
  EXPECT_EQ(bg.at(7, 7), kGreen);
  // The key colour shapes the window but is not masked out of the background, so magenta is copied
  // like any other colour.
  EXPECT_EQ(bg.at(1, 1), kMagenta);
  EXPECT_EQ(bg.at(60, 50), RGB(1, 2, 3));  // outside the bitmap: not painted

  // Static texts over the bitmap, track bars with their own background.
  fw::WindowDC dc(dlg);
  LRESULT staticBrush = SendMessageA(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                                     reinterpret_cast<LPARAM>(host.GetItem(IDC_TEST_STATIC)));
  EXPECT_EQ(staticBrush, reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH)));
  // Track bars ask for their background with WM_CTLCOLORSTATIC as well, so the dialog has to tell
  // them from static texts by the window in lParam.
  LRESULT trackBrush = SendMessageA(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                                    reinterpret_cast<LPARAM>(host.GetItem(IDC_TEST_TRACKBAR)));
  EXPECT_NE(trackBrush, staticBrush);

  // Drag anywhere: a press becomes a press on the caption.
  host.SetDragAnywhere(true);
  SendMessageA(dlg, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 7));
  MSG msg;
  // The message is found in the queue, so the dialog posts it rather than sends it. Removing it
  // here keeps the system's modal move loop from starting.
  ASSERT_TRUE(PeekMessageA(&msg, dlg, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(HTCAPTION));
  host.EndDialog(IDCANCEL);
}

TEST(BitmapDialog, AMissingBitmapLeavesTheDialogWithout) {
  CBitmapDialog dlg(IDD_TEST_BITMAPDLG, nullptr, static_cast<UINT>(9999));
  EXPECT_FALSE(dlg.HasBitmap());
  // No window is created in this test; a failed load is reported by the return value and needs
  // none.
  EXPECT_FALSE(dlg.LoadBitmapFile("Z:\\nonexistent\\none.bmp"));
}

// --- CDibPreview ------------------------------------------------------------------

struct Dib {
  // BITMAPINFO has room for one palette entry. This layout puts four directly behind the header,
  // so info() can hand it out as a BITMAPINFO with a longer palette.
  struct {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[4];
  } header{};
  std::vector<BYTE> bits;
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
};
// A picture of `bits` bits a pixel (palette below 16): green in its top-left
// quarter, blue in its top-right quarter, red in its bottom half, magenta in
// the left quarter when asked.
const COLORREF kDibRed = RGB(0xc0, 0, 0), kDibBlue = RGB(0, 0, 0xc0);
Dib MakeDib(int w, int h, bool topDown, bool magentaLeft = false, int bits = 24) {
  Dib d;
  const COLORREF palette[] = {kGreen, kDibBlue, kDibRed, kMagenta};
  // Rows are padded to whole 32-bit units: 999 pixels of 4 bits are 3996 bits, which take 125
  // units or 500 bytes.
  const int stride = ((w * bits + 31) / 32) * 4;
  d.header.bmiHeader = {sizeof(BITMAPINFOHEADER),
                        w,
                        topDown ? -h : h,
                        1,
                        static_cast<WORD>(bits),
                        BI_RGB,
                        static_cast<DWORD>(stride * h),
                        0,
                        0,
                        0,
                        0};
  if (bits <= 8) {
    d.header.bmiHeader.biClrUsed = 4;
    for (int i = 0; i < 4; ++i)
      d.header.bmiColors[i] = {GetBValue(palette[i]), GetGValue(palette[i]), GetRValue(palette[i]),
                               0};
  }
  d.bits.assign(static_cast<size_t>(stride) * h, 0);
  for (int row = 0; row < h; ++row) {
    int y = topDown ? row : h - 1 - row;  // y from the top
    for (int x = 0; x < w; ++x) {
      // The first match wins, so magenta covers the left quarter at full height. With w = 100 and
      // h = 80, the top half is magenta for x 0 to 24, green for 25 to 49 and blue from 50; below
      // it, red starts at y = 40.
      int index = (magentaLeft && x < w / 4) ? 3 : y >= h / 2 ? 2 : x < w / 2 ? 0 : 1;
      BYTE* line = &d.bits[static_cast<size_t>(row) * stride];
      if (bits == 4) {
        // Two pixels share a byte, the left one in the high half. Or-ing them in relies on the
        // buffer having been zeroed.
        line[x / 2] |= static_cast<BYTE>(x % 2 ? index : index << 4);
      } else if (bits == 8) {
        line[x] = static_cast<BYTE>(index);
      } else {
        BYTE* p = line + x * (bits / 8);
        // DIB pixels are stored blue, green, red; at 32 bits the fourth byte stays 0.
        p[0] = GetBValue(palette[index]);
        p[1] = GetGValue(palette[index]);
        p[2] = GetRValue(palette[index]);
      }
    }
  }
  return d;
}

TEST(DibPreview, FitsOneToOneOrSqueezedPerDirection) {
  HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(wnd, nullptr);
  CDibPreview preview;
  preview.SubclassWindow(wnd);

  EXPECT_EQ(Render(wnd).at(100, 100), Face());  // nothing to show yet

  // Larger pictures are squeezed into 320 x 240 direction by direction.
  struct {
    // Each side is limited on its own and proportions are not kept: 640 x 100 is shown as 320 x
    // 100, and 100 x 900 as 100 x 240.
    int w, h;
    bool topDown;
    int bits;
    int shownW, shownH;
  } cases[] = {
      {640, 480, false, 24, 320, 240}, {640, 480, true, 24, 320, 240},
      {100, 80, false, 24, 100, 80},   {100, 80, true, 24, 100, 80},
      {640, 100, false, 24, 320, 100}, {4001, 3001, false, 32, 320, 240},
      {1000, 999, true, 8, 320, 240},  {999, 1000, false, 4, 320, 240},
      {100, 900, false, 8, 100, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << "x" << c.h << "x" << c.bits << (c.topDown ? " top-down" : ""));
    Dib dib = MakeDib(c.w, c.h, c.topDown, false, c.bits);
    // `dib` lives until the end of this round, so the rendering does not depend on whether the
    // preview copies the block.
    preview.SetHeader(dib.info());
    preview.SetPixelData(dib.bits.data(), dib.bits.size());
    Picture pic = Render(wnd);
    EXPECT_EQ(pic.at(2, 2), kGreen);
    // The samples keep two pixels away from the middle lines, where squeezing odd sizes such as
    // 4001 x 3001 may round either way.
    EXPECT_EQ(pic.at(c.shownW / 2 - 2, c.shownH / 2 - 2), kGreen);
    EXPECT_EQ(pic.at(c.shownW / 2 + 2, c.shownH / 2 - 2), kDibBlue);
    EXPECT_EQ(pic.at(c.shownW - 1, 2), kDibBlue);
    EXPECT_EQ(pic.at(2, c.shownH / 2 + 2), kDibRed);
    EXPECT_EQ(pic.at(2, c.shownH - 1), kDibRed);
    EXPECT_EQ(pic.at(c.shownW - 1, c.shownH - 1), kDibRed);
    // Just a picture narrower than the window leaves a column beside it that must show the face.
    if (c.shownW < 320) {
      EXPECT_EQ(pic.at(c.shownW, 2), Face());
    }
    if (c.shownH < 240) {
      EXPECT_EQ(pic.at(2, c.shownH), Face());
    }
  }

  // Transparent mode shows the face where the picture is magenta.
  Dib dib = MakeDib(100, 80, false, true);
  preview.SetHeader(dib.info());
  preview.SetPixelData(dib.bits.data(), dib.bits.size());
  EXPECT_EQ(Render(wnd).at(5, 5), kMagenta);
  preview.SetTransparent(true);
  Picture pic = Render(wnd);
  EXPECT_EQ(pic.at(5, 5), Face());
  EXPECT_EQ(pic.at(30, 5), kGreen);
  Dib large = MakeDib(800, 600, false, true);  // squeezed, then made transparent
  preview.SetHeader(large.info());
  preview.SetPixelData(large.bits.data(), large.bits.size());
  pic = Render(wnd);
  // Squeezed from 800 to 320 columns, the magenta quarter ends at 80 and green ends at 160, so x =
  // 5, 100 and 300 fall into three different fields.
  EXPECT_EQ(pic.at(5, 5), Face());
  EXPECT_EQ(pic.at(100, 5), kGreen);
  EXPECT_EQ(pic.at(300, 5), kDibBlue);
  preview.SetHeader(dib.info());
  preview.SetPixelData(dib.bits.data(), dib.bits.size());
  ShowWindow(wnd, SW_SHOWNOACTIVATE);
  UpdateWindow(wnd);
  wintest::SaveScreenshot("controls_preview");

  // A block shorter than the header says is not read; no data: the face.
  preview.SetPixelData(dib.bits.data(), 100);
  // The header asks for 80 rows of 300 bytes, 24000 in all, and 100 are offered. The picture is
  // blue at x = 50, so the face here means that nothing was drawn, not that a pixel was
  // transparent.
  EXPECT_EQ(Render(wnd).at(50, 5), Face());
  preview.ClearPixelData();
  EXPECT_EQ(Render(wnd).at(50, 5), Face());
  DestroyWindow(wnd);
}

// --- CSplashScreenEx --------------------------------------------------------------

// Notes its own deletion.
class TestSplash : public CSplashScreenEx {
 public:
  // The splash deletes itself when it goes away, so the flag lives outside the object, where it
  // can still be read afterwards.
  explicit TestSplash(bool* deleted) : m_deleted(deleted) { *deleted = false; }
  ~TestSplash() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

// This process's splash (Manager.exe, started by other tests, has one too).
HWND FindSplash() {
  for (HWND w = nullptr;
       (w = FindWindowExA(nullptr, w, "SplashScreenExClass", nullptr)) != nullptr;) {
    // The search covers the top-level windows of every process, so those of other processes are
    // passed over. It returns the first match, which suits tests that have one splash at a time.
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

class Splash : public testing::Test {
 protected:
  void SetUp() override {
    // A borderless owner at a known place, which makes the centred position of a splash easy to
    // calculate.
    m_parent = CreateWindowExA(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  void TearDown() override { DestroyWindow(m_parent); }
  HWND m_parent = nullptr;
};

TEST_F(Splash, StyleBitsShapeAndHide) {
  bool deleted = false;
  auto* splash = new TestSplash(&deleted);
  ASSERT_TRUE(splash->Create(m_parent, nullptr, 0, CSS_SHADOW | CSS_CENTERSCREEN));
  HWND wnd = FindSplash();
  ASSERT_NE(wnd, nullptr);
  // The shadow is a style of the window class, not of the window. The next test expects a class of
  // the same name without it, so the style must not stick from one splash to the next.
  EXPECT_EQ(static_cast<UINT>(GetClassLongA(wnd, GCL_STYLE)),
            static_cast<UINT>(CS_DBLCLKS | CS_SAVEBITS | CS_DROPSHADOW));
  EXPECT_EQ(GetWindowLongA(wnd, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindow(wnd, GW_OWNER), m_parent);
  // Create leaves the window hidden until Show, which gives time to set the bitmap.
  EXPECT_FALSE(IsWindowVisible(wnd));

  // A missing resource is reported and leaves the splash usable, as the next call shows.
  EXPECT_FALSE(splash->SetBitmap(9999));
  ASSERT_TRUE(splash->SetBitmap(IDB_TEST_SHAPE, 255, 0, 255));
  RegionInfo region = WindowRegion(wnd);
  EXPECT_EQ(region.area, 100);
  RECT square = {5, 5, 15, 15};
  EXPECT_TRUE(EqualRect(&region.box, &square));

  splash->Show();
  EXPECT_TRUE(IsWindowVisible(wnd));
  RECT r;
  GetWindowRect(wnd, &r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 40) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 30) / 2);
  EXPECT_EQ(r.right - r.left, 40);
  Picture pic = Render(wnd);
  EXPECT_EQ(pic.at(7, 7), kGreen);

  // Timeout 0 and no hide-on-input bit: it stays, whatever is clicked.
  SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 7));
  // Messages are served for 300 ms so that a timer or a delayed reaction to the click would have
  // its chance to close the window.
  EXPECT_FALSE(PumpUntil([&] { return !IsWindow(wnd); }, 300));
  EXPECT_FALSE(deleted);
  // Hide destroys the window and the object before it returns; `splash` must not be used after it.
  splash->Hide();
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_TRUE(deleted);
}

TEST_F(Splash, CentredOnItsParentRectangularAndGoneAfterItsTime) {
  bool deleted = false;
  auto* splash = new TestSplash(&deleted);
  ASSERT_TRUE(splash->Create(m_parent, "Hello", 300, CSS_CENTERAPP | CSS_FADE));
  HWND wnd = FindSplash();
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(static_cast<UINT>(GetClassLongA(wnd, GCL_STYLE)),
            static_cast<UINT>(CS_DBLCLKS | CS_SAVEBITS));
  // With -1 as the red part there is no key colour, so the window gets no region and stays
  // rectangular.
  ASSERT_TRUE(splash->SetBitmap(IDB_TEST_SHAPE, -1, 0, 255));
  EXPECT_FALSE(WindowRegion(wnd).exists);
  DWORD shown = GetTickCount();
  splash->Show();
  RECT r;
  GetWindowRect(wnd, &r);
  // The picture is on the screen as soon as it shows, before any message is
  // served: the owner's start-up goes on after Show.
  HDC screen = GetDC(nullptr);
  COLORREF onScreen = GetPixel(screen, r.left + 7, r.top + 7);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(onScreen, kGreen);
  // On the parent at 100, 100 with 400 x 300 pixels, the 40 x 30 picture lands at 280, 235.
  EXPECT_EQ(r.left, 100 + (400 - 40) / 2);
  EXPECT_EQ(r.top, 100 + (300 - 30) / 2);
  EXPECT_TRUE(IsWindowVisible(wnd));
  ASSERT_TRUE(PumpUntil([&] { return deleted; }, 3000));
  // The margin below 300 ms allows for the coarse steps of GetTickCount. The unsigned difference
  // stays right even when the counter wraps.
  EXPECT_GE(GetTickCount() - shown, 250u);
  EXPECT_FALSE(IsWindow(wnd));
}

TEST_F(Splash, InputHidesItWhenAsked) {
  for (UINT msg : {WM_RBUTTONDOWN, WM_KEYDOWN}) {
    bool deleted = false;
    // Every round needs a new splash, because hiding deletes the object.
    auto* splash = new TestSplash(&deleted);
    ASSERT_TRUE(splash->Create(m_parent, nullptr, 0, CSS_HIDEONCLICK));
    ASSERT_TRUE(splash->SetBitmap(IDB_TEST_SHAPE));
    splash->Show();
    HWND wnd = FindSplash();
    SendMessageA(wnd, msg, 0, 0);
    // Checked without pumping: window and object must be gone by the time the input message
    // returns.
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_TRUE(deleted);
  }
}

}  // namespace
