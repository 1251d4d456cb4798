// The Encoder's controls hosted in a test dialog: drawn into bitmaps where
// their pixels matter, and driven with the window messages a user's mouse
// and keyboard produce.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "encoder/controls/bdialog.h"
#include "encoder/controls/mybitmapbutton.h"
#include "encoder/controls/mystatic.h"
#include "encoder/controls/regioncreator.h"
#include "encoder/controls/titlemenu.h"
#include "encoder/controls/xbuttonxp.h"
#include "fw/handles.h"
#include "tests/support/wintest.h"

namespace {

const UINT kControlsDialog = 100, kBareDialog = 101;
// The offset is also the index into HostDialog's themed[] and classic[] arrays, so kClassic + 3 =
// 1203 is classic[3], the disabled one. The dialog templates have to use the same ids.
const int kThemed = 1100, kClassic = 1200;  // + 0 empty, 1 default, 2 icon, 3 disabled, 4 toggle
const int kEdit = 1008, kBitmapButton = 1006, kBusyStatic = 1007, kPlainStatic = 1010;

// A 32-bit top-down bitmap selected into a memory DC, to draw into and read back.
class Canvas {
 public:
  // The negative height makes row 0 the top row, and 32 bits per pixel leave no padding between
  // rows, so pixel (x, y) is simply m_bits[y * w + x]. The odd default fill makes pixels that a
  // control left unpainted stand out.
  Canvas(int w, int h, COLORREF fill = RGB(1, 2, 3)) : m_w(w), m_h(h), m_dc(nullptr) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    m_bitmap.reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    m_bits = static_cast<uint32_t*>(bits);
    m_old = ::SelectObject(m_dc.get(), m_bitmap.get());
    fw::UniqueBrush brush(::CreateSolidBrush(fill));
    RECT all = {0, 0, w, h};
    ::FillRect(m_dc.get(), &all, brush.get());
  }
  // A bitmap cannot be deleted while it is selected into a DC. The old one goes back first; then
  // the members are destroyed in reverse order, the bitmap before its DC.
  ~Canvas() { ::SelectObject(m_dc.get(), m_old); }
  HDC dc() const { return m_dc.get(); }
  // GDI may still hold drawing calls in a batch, so they are flushed before the memory is read.
  // The section stores 0x00RRGGBB but a COLORREF is 0x00BBGGRR: a red pixel 0x00FF0000 comes back
  // as 0x000000FF. The coordinates are not checked and must lie inside the canvas.
  COLORREF at(int x, int y) const {
    ::GdiFlush();
    uint32_t p = m_bits[static_cast<size_t>(y) * m_w + x];
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  // A copy in the section's own 0x00RRGGBB order, not as COLORREFs. The top byte carries no colour
  // and drawing calls may leave different values in it, so it is cleared to let two images be
  // compared with ==.
  std::vector<uint32_t> all() const {
    ::GdiFlush();
    std::vector<uint32_t> v(m_bits, m_bits + static_cast<size_t>(m_w) * m_h);
    for (auto& p : v) p &= 0xFFFFFF;
    return v;
  }
  int w() const { return m_w; }
  int h() const { return m_h; }

 private:
  int m_w, m_h;
  fw::MemoryDC m_dc;
  fw::UniqueBitmap m_bitmap;
  HGDIOBJ m_old = nullptr;
  uint32_t* m_bits = nullptr;
};

SIZE ClientSize(HWND wnd) {
  RECT rc;
  ::GetClientRect(wnd, &rc);
  return {rc.right, rc.bottom};
}

// What the control paints, drawn into a canvas of its client size.
std::unique_ptr<Canvas> Render(HWND wnd) {
  // The message is sent, not posted, so the painting is finished when the canvas is returned.
  // Nothing is read from the screen, so other windows over the control do not matter.
  SIZE size = ClientSize(wnd);
  auto canvas = std::make_unique<Canvas>(size.cx, size.cy);
  ::SendMessage(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->dc()),
                PRF_CLIENT | PRF_ERASEBKGND);
  return canvas;
}

// A 24-bit DIB section whose pixel (x, y) has the colour color(x, y).
template <typename F>
HBITMAP MakeBitmap(int w, int h, F color, int bitCount = 24) {
  // The caller owns the returned bitmap. With bitCount 16 the colours are rounded to what that
  // depth can hold.
  BITMAPINFO bi{};
  bi.bmiHeader = {
      sizeof(BITMAPINFOHEADER), w, -h, 1, static_cast<WORD>(bitCount), BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  fw::MemoryDC mem(nullptr);
  // Declared after the DC and so destroyed before it; the caller gets a bitmap that is no longer
  // selected anywhere.
  fw::SelectGuard select(mem.get(), bitmap);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ::SetPixelV(mem.get(), x, y, color(x, y));
  return bitmap;
}

HBITMAP SolidBitmap(int w, int h, COLORREF c) {
  return MakeBitmap(w, h, [c](int, int) { return c; });
}

// A 16 x 16 icon of one opaque colour.
HICON MakeIcon(COLORREF c, int size = 16) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  fw::UniqueBitmap color(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  auto* p = static_cast<uint32_t*>(bits);
  for (int i = 0; i < size * size; ++i)
    p[i] = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  // One bit per pixel, so 16 x 16 needs 32 bytes. The 64 extra bytes cover the padding of mask
  // rows to whole 16-bit words at smaller sizes.
  std::vector<BYTE> zeros(static_cast<size_t>(size) * size / 8 + 64, 0);
  fw::UniqueBitmap mask(::CreateBitmap(size, size, 1, 1, zeros.data()));
  ICONINFO info = {TRUE, 0, 0, mask.get(), color.get()};
  return ::CreateIconIndirect(&info);
}

// SetWindowTheme(wnd, " ", " ") turns the visual style off for one window
// (no theme class has that name); null names turn it back on.
void SetWindowThemeOff(HWND wnd, bool off) {
  using Fn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  static HMODULE uxtheme = ::LoadLibraryW(L"uxtheme.dll");
  auto fn =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(uxtheme, "SetWindowTheme")));
  // ASSERT_NE returns from the function it stands in, so this must be a void function, and a
  // failure here does not by itself stop the calling test.
  ASSERT_NE(fn, nullptr);
  fn(wnd, off ? L" " : nullptr, off ? L" " : nullptr);
}

// Each channel is compared on its own. With tolerance 8, RGB(108, 0, 95) is near RGB(100, 0, 100),
// while RGB(109, 0, 100) is not.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// ---------------------------------------------------------------- CBDialog

COLORREF Pattern(int x, int y) { return RGB(x * 2, y * 4, 200); }

// Reaches the protected background members of CBDialog and fills them before the window is
// created. The dialog takes over the bitmap.
class BackgroundDialog : public CBDialog {
 public:
  BackgroundDialog(HBITMAP bitmap, int mode) : CBDialog(kBareDialog) {
    m_bmpBackground.reset(bitmap);
    m_nBackgroundMode = mode;
  }
};

std::unique_ptr<Canvas> EraseInto250x120(int mode) {
  // In a 100 x 50 bitmap Pattern reaches at most red 198 and green 196, so neither channel wraps
  // and every pixel has a colour of its own. A copy shifted by even one pixel is therefore
  // noticed.
  BackgroundDialog dlg(MakeBitmap(100, 50, Pattern), mode);
  EXPECT_TRUE(dlg.Create());
  ::SetWindowPos(dlg.GetSafeHwnd(), nullptr, 0, 0, 250, 120, SWP_NOMOVE | SWP_NOZORDER);
  // The tests compute with client coordinates, so the bare dialog must have no frame that takes
  // part of the 250 pixels.
  EXPECT_EQ(ClientSize(dlg.GetSafeHwnd()).cx, 250);
  auto canvas = std::make_unique<Canvas>(250, 120);
  EXPECT_EQ(
      ::SendMessage(dlg.GetSafeHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas->dc()), 0),
      TRUE);
  return canvas;
}

TEST(BDialog, TileCoversTheClientAreaWithCutOffCopies) {
  // Copies start at x = 0, 100, 200 and y = 0, 50, 100; the last column is cut to 50 pixels and
  // the last row to 20. Point (249, 119) thus shows bitmap pixel (49, 19), which is RGB(98, 76,
  // 200).
  auto c = EraseInto250x120(CBDialog::kTile);
  for (POINT p : {POINT{0, 0}, {99, 49}, {100, 0}, {150, 30}, {249, 119}, {200, 100}, {5, 110}})
    EXPECT_EQ(c->at(p.x, p.y), Pattern(p.x % 100, p.y % 50)) << p.x << "," << p.y;
}

TEST(BDialog, CentreDrawsOneCopyAt75And35) {
  // (250 - 100) / 2 = 75 and (120 - 50) / 2 = 35, so the copy ends at x = 174 and y = 84. The
  // points checked for background lie one pixel outside each of its sides, and in the far corner.
  auto c = EraseInto250x120(CBDialog::kCentre);
  EXPECT_EQ(c->at(75, 35), Pattern(0, 0));
  EXPECT_EQ(c->at(174, 84), Pattern(99, 49));
  COLORREF background = c->at(0, 0);
  // Every pixel of the pattern has blue 200, so any other blue shows that this corner was not
  // painted from the bitmap.
  EXPECT_NE(GetBValue(background), 200) << "the default background around the bitmap";
  for (POINT p : {POINT{74, 35}, {75, 34}, {175, 84}, {174, 85}, {249, 119}})
    EXPECT_EQ(c->at(p.x, p.y), background) << p.x << "," << p.y;
}

TEST(BDialog, StretchFillsTheClientArea) {
  auto c = EraseInto250x120(CBDialog::kStretch);
  EXPECT_EQ(c->at(0, 0), Pattern(0, 0));
  EXPECT_EQ(c->at(249, 119), Pattern(99, 49));
  // The scale is 2.5 across and 2.4 down, which maps (125, 60) to (50, 25). A tolerance of 4
  // allows the stretching to be off by two columns (red steps by 2) or one row (green steps by 4).
  EXPECT_TRUE(Near(c->at(125, 60), Pattern(50, 25), 4));
}

// ---------------------------------------------------------- CRegionCreator

TEST(RegionCreator, OnlyTheNonMagentaPixelsMakeTheRegion) {
  const COLORREF magenta = RGB(255, 0, 255);
  // In the 24-bit bitmap a row has 10 * 3 = 30 bytes, stored as 32. Code that skipped the padding
  // would drift two bytes a row and find the black pixel in the wrong place, or find others.
  auto onePixel = [&](int x, int y) { return x == 3 && y == 2 ? RGB(0, 0, 0) : magenta; };
  CRegionCreator creator;

  // 24 bits, a width whose rows need padding; and the same as a screen-depth bitmap.
  fw::UniqueBitmap dib(MakeBitmap(10, 5, onePixel));
  fw::UniqueBitmap ddb;
  {
    // The bitmap must be made compatible with the screen; one made from a fresh memory DC would be
    // monochrome.
    fw::WindowDC screen(nullptr);
    ddb.reset(::CreateCompatibleBitmap(screen.get(), 10, 5));
    fw::MemoryDC mem(screen.get());
    // The enclosing block ends the selection before CreateRegion gets the bitmap, because a bitmap
    // can be selected into only one DC at a time.
    fw::SelectGuard select(mem.get(), ddb.get());
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 10; ++x) ::SetPixelV(mem.get(), x, y, onePixel(x, y));
  }
  for (HBITMAP bitmap : {dib.get(), ddb.get()}) {
    fw::UniqueRgn region(creator.CreateRegion(bitmap));
    ASSERT_TRUE(region);
    RECT box;
    // SIMPLEREGION means a single rectangle. Its right and bottom edges are exclusive, so the one
    // pixel (3, 2) gives the box 3, 2, 4, 3.
    EXPECT_EQ(::GetRgnBox(region.get(), &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 3);
  }

  // No region: no bitmap, every pixel magenta, fewer than 24 bits per pixel.
  fw::UniqueBitmap allMagenta(SolidBitmap(10, 5, magenta));
  fw::UniqueBitmap sixteen(MakeBitmap(10, 5, onePixel, 16));
  // Its pixels are left undefined, as the depth alone has to make CreateRegion refuse it.
  fw::UniqueBitmap eight(::CreateBitmap(10, 5, 1, 8, nullptr));
  for (HBITMAP bitmap :
       {static_cast<HBITMAP>(nullptr), allMagenta.get(), sixteen.get(), eight.get()})
    EXPECT_EQ(creator.CreateRegion(bitmap), nullptr);
}

// ---------------------------------------------------------------- CTitleMenu

TEST(TitleMenu, GradientTitleAndFlatTitleWhenTheColoursAreEqual) {
  CTitleMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(menu.IsGradientAvailable());
  ::AppendMenu(menu.GetSafeHmenu(), MF_STRING, 40001, TEXT("English"));
  // The title is added after the language item but must end up at position 0, where the checks
  // below look for it.
  menu.AddMenuTitle(TEXT("Language select"));
  ASSERT_EQ(::GetMenuItemCount(menu.GetSafeHmenu()), 2);
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
  ::GetMenuItemInfo(menu.GetSafeHmenu(), 0, TRUE, &info);
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
  EXPECT_TRUE(info.fState & MFS_DISABLED);
  EXPECT_EQ(info.wID, 0u);

  // The owner passes measuring and drawing on.
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_MENU;
  // Item data holding the menu's own address is how HandleOwnerMessage knows the item as its
  // title. With 0 it must decline, so that the owner can pass on every such message and still
  // handle other owner-drawn items itself.
  mis.itemData = reinterpret_cast<ULONG_PTR>(&menu);
  LRESULT result = 0;
  ASSERT_TRUE(menu.HandleOwnerMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis), result));
  EXPECT_GT(mis.itemWidth, static_cast<UINT>(::GetSystemMetrics(SM_CXMENUCHECK) + 10));
  mis.itemData = 0;
  EXPECT_FALSE(menu.HandleOwnerMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis), result));

  struct Case {
    COLORREF start, end;
    bool gradient;
  };
  for (Case c :
       {Case{RGB(200, 0, 0), RGB(0, 0, 200), true}, Case{RGB(0, 90, 0), RGB(0, 90, 0), false}}) {
    menu.SetColor(c.start);
    menu.SetGradientColor(c.end);
    // The grey filler matches neither title colour, so it shows which pixels the title leaves
    // untouched.
    Canvas canvas(200, 20, RGB(7, 7, 7));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    // For a menu item this field carries the menu handle, not a window.
    dis.hwndItem = reinterpret_cast<HWND>(menu.GetSafeHmenu());
    dis.hDC = canvas.dc();
    dis.rcItem = {0, 0, 200, 20};
    dis.itemData = reinterpret_cast<ULONG_PTR>(&menu);
    ASSERT_TRUE(menu.HandleOwnerMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis), result));
    EXPECT_TRUE(Near(canvas.at(0, 1), c.start, 4));
    if (c.gradient) {
      EXPECT_TRUE(Near(canvas.at(198, 1), c.end, 4));
      // Halfway across the 200 pixels red has fallen from 200 to 100 and blue has risen from 0 to
      // 100. The tolerance allows for a gradient drawn in steps.
      EXPECT_TRUE(Near(canvas.at(100, 1), RGB(100, 0, 100), 8));
      EXPECT_EQ(canvas.at(199, 1), RGB(7, 7, 7)) << "the gradient leaves the last column";
      EXPECT_EQ(canvas.at(5, 19), RGB(7, 7, 7)) << "and the last row";
    } else {
      // With equal colours the title is a plain fill, and that does cover the last column and row
      // which the gradient leaves.
      for (POINT p : {POINT{100, 1}, {198, 1}, {199, 1}, {5, 19}})
        EXPECT_EQ(canvas.at(p.x, p.y), c.start) << p.x << "," << p.y;
    }
  }
}

// ------------------------------------------------------ the hosting dialog

class HostDialog : public CBDialog {
 public:
  HostDialog() : CBDialog(kControlsDialog) {}
  CXButtonXP themed[5], classic[5];
  CMyBitmapButton bitmapButton;
  CMyStatic busy, plain;
  CTitleMenu menu;
  std::map<UINT, int> clicks;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    // A popup menu sends its measure and draw messages to its owner window, so the menu sees each
    // message first. Owner-drawn buttons send WM_DRAWITEM here too; those the menu declines go on
    // to the base class.
    return menu.HandleOwnerMessage(msg, wp, lp, result) || CBDialog::OnMessage(msg, wp, lp, result);
  }
  BOOL OnInitDialog() override {
    for (int i = 0; i < 5; ++i) {
      AttachItem(kThemed + i, themed[i]);
      AttachItem(kClassic + i, classic[i]);
    }
    AttachItem(kBitmapButton, bitmapButton);
    AttachItem(kBusyStatic, busy);
    AttachItem(kPlainStatic, plain);
    return TRUE;
  }
  bool OnCommand(UINT id, UINT code, HWND) override {
    // BN_CLICKED is 0, the code the dialog manager also uses when Enter stands for the default
    // button. Such a command is therefore counted under IDOK, which the keyboard test relies on.
    if (code == BN_CLICKED) ++clicks[id];
    return id != IDCANCEL;
  }
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create());
    wnd = dlg.GetSafeHwnd();
    // Done before anything is rendered, so that classic[] shows the unthemed look while themed[]
    // keeps the visual style in the same dialog.
    for (int i = 0; i < 5; ++i) SetWindowThemeOff(item(kClassic + i), true);
    for (CXButtonXP* b : {&dlg.themed[2], &dlg.themed[3], &dlg.classic[2], &dlg.classic[3]})
      b->SetIcon(MakeIcon(RGB(255, 0, 0)));
    dlg.themed[4].SetToggle(true);
    dlg.classic[4].SetToggle(true);
    // Normal is red and the third image, for the focus, is green, so one pixel tells which image
    // is shown.
    dlg.bitmapButton.SetBitmaps(SolidBitmap(24, 24, RGB(200, 0, 0)),
                                SolidBitmap(24, 24, RGB(200, 0, 0)),
                                SolidBitmap(24, 24, RGB(0, 160, 0)), nullptr);
    dlg.bitmapButton.SizeToContent();
    dlg.busy.SetTextColor(RGB(255, 0, 0));
    dlg.busy.SetBkColor(RGB(0, 50, 0));
    ::SetWindowPos(wnd, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(wnd);
    ::SetFocus(item(kEdit));
    // Lets the activation, focus and first paint messages run before a test starts. The focus
    // begins in the edit control, which is where the bitmap button has to return it.
    wintest::Pump(200, wnd);
  }
  HWND item(int id) const { return ::GetDlgItem(wnd, id); }
  // Posted messages have no effect until wintest::Pump takes them from the queue, so a test must
  // pump before it checks the outcome.
  void Post(int id, UINT msg, WPARAM wp, LPARAM lp) { ::PostMessage(item(id), msg, wp, lp); }

  // Each test gets a new fixture and so a new dialog, with empty click counts and released
  // buttons.
  HostDialog dlg;
  HWND wnd = nullptr;
};

TEST_F(Controls, BitmapButtonShowsItsFocusImageWhileThePointerIsOverIt) {
  HWND button = item(kBitmapButton);
  EXPECT_EQ(ClientSize(button).cx, 24);
  EXPECT_EQ(Render(button)->at(12, 12), RGB(200, 0, 0));

  ::SendMessage(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  // Hovering alone takes the focus and the mouse capture. A window with the capture also receives
  // moves outside its client area, and that is how it learns that the pointer has left; the move
  // to x = -10 below plays that part.
  EXPECT_EQ(wintest::FocusIn(wnd), button);
  EXPECT_EQ(::GetCapture(), button);
  EXPECT_EQ(Render(button)->at(12, 12), RGB(0, 160, 0));

  ::SendMessage(button, WM_MOUSEMOVE, 0, MAKELPARAM(-10, 5));
  EXPECT_EQ(wintest::FocusIn(wnd), item(kEdit)) << "the focus goes back";
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(Render(button)->at(12, 12), RGB(200, 0, 0));

  // A click: the notification, then the focus goes back too.
  ::SendMessage(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  Post(kBitmapButton, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  Post(kBitmapButton, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  wintest::Pump(100, wnd);
  EXPECT_EQ(dlg.clicks[kBitmapButton], 1);
  EXPECT_EQ(wintest::FocusIn(wnd), item(kEdit));
}

TEST_F(Controls, StaticPaintsOnItsBackgroundColour) {
  auto busy = Render(item(kBusyStatic));
  EXPECT_EQ(busy->at(busy->w() - 1, busy->h() - 1), RGB(0, 50, 0));
  auto plain = Render(item(kPlainStatic));
  EXPECT_EQ(plain->at(plain->w() - 1, plain->h() - 1), ::GetSysColor(COLOR_3DFACE));
}

// The button drawn as the visual style draws state `state` over the parent.
std::vector<uint32_t> ThemeImage(HWND button, int state) {
  SIZE size = ClientSize(button);
  Canvas canvas(size.cx, size.cy);
  RECT rc = {0, 0, size.cx, size.cy};
  HTHEME theme = g_xpStyle.OpenThemeData(button, L"Button");
  g_xpStyle.DrawThemeParentBackground(button, canvas.dc(), &rc);
  g_xpStyle.DrawThemeBackground(theme, canvas.dc(), 1, state, &rc, nullptr);
  g_xpStyle.CloseThemeData(theme);
  return canvas.all();
}

TEST_F(Controls, ThemedButtonDrawsTheStyleStates) {
  ASSERT_TRUE(CXThemeHelper::IsThemeLibAvailable());
  ASSERT_TRUE(g_xpStyle.IsThemeActive()) << "Wine's prefix has a visual style";
  HWND button = item(kThemed);
  CXButtonXP& b = dlg.themed[0];
  std::map<int, std::vector<uint32_t>> expected;
  for (int state = 1; state <= 5; ++state) expected[state] = ThemeImage(button, state);
  // If a state looked like the normal one, a button that ignored that state would still pass, so
  // the style has to tell them apart first.
  for (int state = 2; state <= 5; ++state)
    ASSERT_NE(expected[state], expected[1]) << "state " << state << " looks like normal";

  // (Some styles draw hot and default alike, so each look is compared with
  // the one state it must be.)
  auto drawnAs = [&](int state) { return Render(button)->all() == expected[state]; };
  EXPECT_TRUE(drawnAs(1));
  EXPECT_TRUE(b.IsThemed());

  // The real pointer is moved as well, so that the system agrees with the message: a window that
  // tracks the pointer is told at once that it has left if it is somewhere else.
  POINT centre = {10, 10};
  ::ClientToScreen(button, &centre);
  ::SetCursorPos(centre.x, centre.y);
  ::SendMessage(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(b.IsHot());
  EXPECT_TRUE(drawnAs(2));
  ::SendMessage(button, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(drawnAs(3)) << "pressed wins over hot";
  ::SendMessage(button, BM_SETSTATE, FALSE, 0);
  ::SendMessage(button, WM_MOUSELEAVE, 0, 0);
  ::SetCursorPos(0, 0);
  EXPECT_FALSE(b.IsHot());

  // The dialog manager makes it the default button.
  ::SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_TRUE(b.IsDefault());
  // The button type shares the BS_TYPEMASK bits with the default style. The button must remember
  // being the default itself and stay owner-drawn; if it took the new type, the system would draw
  // it.
  EXPECT_EQ(::GetWindowLongPtr(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_TRUE(drawnAs(5));
  ::SendMessage(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(b.IsDefault());

  ::EnableWindow(button, FALSE);
  EXPECT_TRUE(drawnAs(4));
  ::EnableWindow(button, TRUE);
  EXPECT_TRUE(drawnAs(1));
}

// The two outermost rows at the top and at the bottom, 0 being the outer one. They are sampled in
// the middle column, away from the corners where the side edges meet.
struct Edges {
  COLORREF top0, top1, bottom0, bottom1;
};
Edges EdgesOf(const Canvas& c) {
  int x = c.w() / 2;
  return {c.at(x, 0), c.at(x, 1), c.at(x, c.h() - 1), c.at(x, c.h() - 2)};
}

TEST_F(Controls, ClassicLookRaisedSunkenAndFramed) {
  const COLORREF light = ::GetSysColor(COLOR_3DLIGHT), hilight = ::GetSysColor(COLOR_3DHILIGHT),
                 shadow = ::GetSysColor(COLOR_3DSHADOW), dark = ::GetSysColor(COLOR_3DDKSHADOW),
                 black = RGB(0, 0, 0);
  HWND plain = item(kClassic), byDefault = item(kClassic + 1);
  // The edges are listed as top0, top1, bottom0, bottom1. The default button's black frame moves
  // the raised edge one pixel inwards, so the light and dark colours of the raised button's row 0
  // appear in its row 1.
  struct Case {
    const char* what;
    HWND button;
    bool pressed;
    Edges edges;
  } cases[] = {
      {"raised", plain, false, {light, hilight, dark, shadow}},
      {"sunken", plain, true, {shadow, dark, hilight, light}},
      {"default: black frame, then raised", byDefault, false, {black, light, black, dark}},
  };
  for (const Case& c : cases) {
    ::SendMessage(c.button, BM_SETSTATE, c.pressed, 0);
    auto canvas = Render(c.button);
    ::SendMessage(c.button, BM_SETSTATE, FALSE, 0);
    Edges e = EdgesOf(*canvas);
    EXPECT_EQ(e.top0, c.edges.top0) << c.what;
    EXPECT_EQ(e.top1, c.edges.top1) << c.what;
    EXPECT_EQ(e.bottom0, c.edges.bottom0) << c.what;
    EXPECT_EQ(e.bottom1, c.edges.bottom1) << c.what;
    EXPECT_EQ(canvas->at(4, canvas->h() / 2), ::GetSysColor(COLOR_BTNFACE)) << c.what;
  }
  EXPECT_FALSE(dlg.classic[0].IsThemed());
}

TEST_F(Controls, ThemeTurnedOffAndOnAgainForOneButton) {
  HWND button = item(kThemed);
  Render(button);
  EXPECT_TRUE(dlg.themed[0].IsThemed());
  SetWindowThemeOff(button, true);
  // IsThemed tells how the button was last painted, so each change of the theme needs a Render
  // before the check.
  auto classic = Render(button);
  EXPECT_FALSE(dlg.themed[0].IsThemed());
  EXPECT_EQ(EdgesOf(*classic).top1, ::GetSysColor(COLOR_3DHILIGHT));
  SetWindowThemeOff(button, false);
  Render(button);
  EXPECT_TRUE(dlg.themed[0].IsThemed()) << "the style comes back after the next paint";
}

// Where the ink of the text lies in the middle rows, between x0 and x1.
std::pair<int, int> InkColumns(const Canvas& c, int x0, int x1) {
  // Any pixel that differs from the button face counts as ink. The three outer rows are skipped to
  // keep the edges out, x1 is exclusive, and the result is {-1, -1} when nothing was found.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  int left = -1, right = -1;
  for (int x = x0; x < x1; ++x)
    for (int y = 3; y < c.h() - 3; ++y)
      if (c.at(x, y) != face) {
        if (left < 0) left = x;
        right = x;
      }
  return {left, right};
}

TEST_F(Controls, IconLeftOfTheTextAndGreyWhenDisabled) {
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE), red = RGB(255, 0, 0);
  HWND button = item(kClassic + 2);
  auto c = Render(button);
  const int w = c->w(), y = c->h() / 2;
  EXPECT_EQ(c->at(3, y), face);
  EXPECT_EQ(c->at(4, y), red) << "the icon starts at 16 / 4";
  EXPECT_EQ(c->at(19, y), red);
  EXPECT_EQ(c->at(20, y), face);
  // The text is centred in its area from 24 to width - 8.
  auto ink = InkColumns(*c, 20, w - 3);
  ASSERT_GE(ink.first, 24);
  // For a button 100 pixels wide the text area runs from 24 to 92 and its centre is 58. The
  // tolerance allows for blank space at the sides of the letters.
  EXPECT_NEAR((ink.first + ink.second) / 2.0, (24 + w - 8) / 2.0, 2.5);

  // Pressed in the classic look: one pixel right and down.
  ::SendMessage(button, BM_SETSTATE, TRUE, 0);
  c = Render(button);
  ::SendMessage(button, BM_SETSTATE, FALSE, 0);
  EXPECT_EQ(c->at(4, y + 1), face);
  EXPECT_EQ(c->at(5, y + 1), red);

  // Right of the text.
  dlg.classic[2].SetIconAlignment(CXButtonXP::kIconRight);
  // The icon now fills columns w - 24 to w - 9, leaving 8 at the right. At a width of 100 that is
  // 76 to 91, with the text centred in 8 to 76, at 42. The ink search stops before w - 25 so that
  // the icon is not taken for text.
  c = Render(button);
  EXPECT_EQ(c->at(w - 25, y), face);
  EXPECT_EQ(c->at(w - 24, y), red);
  EXPECT_EQ(c->at(w - 9, y), red);
  EXPECT_EQ(c->at(w - 8, y), face);
  ink = InkColumns(*c, 3, w - 25);
  EXPECT_NEAR((ink.first + ink.second) / 2.0, (8 + w - 24) / 2.0, 2.5);

  // Disabled: the grey copy of the icon, the text embossed.
  ASSERT_NE(dlg.classic[3].GetGreyIcon(), nullptr);
  c = Render(item(kClassic + 3));
  // The grey is the plain average of the channels: (255 + 0 + 0) / 3 = 85.
  EXPECT_EQ(c->at(10, y), RGB(85, 85, 85));
  // Embossed text is a light and a dark copy set off from each other, so both colours must occur.
  // The search keeps to the text area and off the outer rows, where the classic edges use the same
  // colours.
  bool highlight = false, shadow = false;
  for (int x = 24; x < c->w() - 8; ++x)
    for (int yy = 3; yy < c->h() - 3; ++yy) {
      highlight |= c->at(x, yy) == ::GetSysColor(COLOR_3DHILIGHT);
      shadow |= c->at(x, yy) == ::GetSysColor(COLOR_3DSHADOW);
    }
  EXPECT_TRUE(highlight && shadow);
}

TEST_F(Controls, SpaceAndEnterClickOnceWithoutRepeatAndTabMovesOn) {
  const int id = kThemed + 2;
  HWND button = item(id);
  for (WPARAM key : {WPARAM{VK_SPACE}, WPARAM{VK_RETURN}}) {
    ::SetFocus(button);
    dlg.clicks.clear();
    // The scan code belongs in bits 16 to 23 of lParam. Bit 0 is a repeat count of 1, bit 30 says
    // the key was already down and bit 31 marks the release; the repeats differ from the first
    // press only in bit 30.
    const LPARAM scan = static_cast<LPARAM>(::MapVirtualKey(static_cast<UINT>(key), 0)) << 16;
    Post(id, WM_KEYDOWN, key, scan | 1);
    for (int i = 0; i < 5; ++i) Post(id, WM_KEYDOWN, key, scan | 1 | (1 << 30));  // held down
    Post(id, WM_KEYUP, key, scan | 1 | (1 << 30) | (1u << 31));
    wintest::Pump(100, wnd);
    EXPECT_EQ(dlg.clicks[id], 1) << "key " << key;
    // Enter must click the focused button and not reach the dialog's default command as well.
    EXPECT_EQ(dlg.clicks[IDOK], 0);
  }
  ::SetFocus(button);
  Post(id, WM_KEYDOWN, VK_TAB, 0x000F0001);
  Post(id, WM_KEYUP, VK_TAB, 0xC00F0001);
  wintest::Pump(100, wnd);
  EXPECT_NE(::GetFocus(), button);
}

TEST_F(Controls, DoubleClickGivesTwoClicks) {
  const int id = kThemed + 2;
  const LPARAM at = MAKELPARAM(5, 5);
  Post(id, WM_LBUTTONDOWN, MK_LBUTTON, at);
  Post(id, WM_LBUTTONUP, 0, at);
  // Windows sends the second press of a double click as WM_LBUTTONDBLCLK in place of
  // WM_LBUTTONDOWN. A button that did not treat it as a press would lose every second click of a
  // fast user.
  Post(id, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  Post(id, WM_LBUTTONUP, 0, at);
  wintest::Pump(100, wnd);
  EXPECT_EQ(dlg.clicks[id], 2);
  EXPECT_EQ(::SendMessage(item(id), BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "released again";
}

TEST_F(Controls, ToggleButtonLatches) {
  const int id = kClassic + 4;
  CXButtonXP& b = dlg.classic[4];
  const COLORREF hilight = ::GetSysColor(COLOR_3DHILIGHT), shadow = ::GetSysColor(COLOR_3DSHADOW);
  // The press is inside the button; `up` is where the mouse is released, which decides whether it
  // counts as a click.
  auto click = [&](LPARAM up) {
    Post(id, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Post(id, WM_LBUTTONUP, 0, up);
    wintest::Pump(100, wnd);
  };
  click(MAKELPARAM(5, 5));
  EXPECT_TRUE(b.GetToggleState());
  EXPECT_EQ(dlg.clicks[id], 1);
  ::SetFocus(item(kEdit));
  // The focus was moved away first because a focused button may be drawn as the default one, and
  // its black frame would then take row 0.
  EXPECT_EQ(EdgesOf(*Render(item(id))).top0, shadow) << "drawn pressed while toggled";

  click(MAKELPARAM(5, 5));
  EXPECT_FALSE(b.GetToggleState());
  ::SetFocus(item(kEdit));
  EXPECT_EQ(EdgesOf(*Render(item(id))).top1, hilight) << "raised again";

  click(MAKELPARAM(-40, -40));  // released outside: neither a click nor a toggle
  EXPECT_FALSE(b.GetToggleState());
  EXPECT_EQ(dlg.clicks[id], 2);
}

TEST_F(Controls, Screenshot) {
  dlg.themed[4].SetToggleState(true);
  dlg.classic[4].SetToggleState(true);
  ::RedrawWindow(wnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  wintest::Pump(300, wnd);
  EXPECT_FALSE(wintest::SaveScreenshot("encoder_controls").empty());

  // The title menu as its owner shows it; pictured while open, then closed with Esc.
  ASSERT_TRUE(dlg.menu.CreatePopupMenu());
  ::AppendMenu(dlg.menu.GetSafeHmenu(), MF_STRING | MF_CHECKED, 1033 | 32768, TEXT("English"));
  ::AppendMenu(dlg.menu.GetSafeHmenu(), MF_STRING, 1042 | 32768, TEXT("Korean"));
  dlg.menu.AddMenuTitle(TEXT("Language select"));
  bool saved = false;
  // TrackPopupMenu runs its own message loop and returns only when the menu closes, so another
  // thread has to take the picture and post Esc. The delay gives the menu time to open.
  std::thread picture([&] {
    ::Sleep(700);
    saved = !wintest::SaveScreenshot("encoder_controls_menu").empty();
    ::PostMessage(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  RECT rc;
  ::GetWindowRect(item(kEdit), &rc);
  UINT chosen = ::TrackPopupMenu(dlg.menu.GetSafeHmenu(), TPM_RETURNCMD | TPM_LEFTALIGN, rc.left,
                                 rc.bottom + 4, 0, wnd, nullptr);
  // The join comes before `saved` is read, so the two threads never use it at the same time.
  picture.join();
  EXPECT_TRUE(saved);
  // With TPM_RETURNCMD the result is the chosen command, here 33801 for English or 33810 for
  // Korean, and 0 when the menu was cancelled.
  EXPECT_EQ(chosen, 0u);
}

}  // namespace
