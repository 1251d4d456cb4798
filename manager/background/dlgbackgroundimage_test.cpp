// The background page hosted in this process on folders made by the test:
// the shell tree, the list, the preview, Select All, the save run through the
// real folder picker and the message boxes, the layout. A second thread plays
// the user in the modal windows (message boxes, the picker).
#include "manager/background/dlgbackgroundimage.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <FreeImage.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "manager/res/resource.h"
#include "manager/shell/showmessage.h"
#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    FreeImage_Initialise(FALSE);
  }
  void TearDown() override { FreeImage_DeInitialise(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

const char* const kHostTitle = "VT-MANAGER  >  BACKGROUND IMAGE";

std::string Picture(const std::string& name) { return testpaths::Fixture("pictures/" + name); }

using wintest::Pump;
using wintest::PumpUntil;

// A visible dialog of this process with that title.
HWND WaitForDialog(const std::string& title, DWORD ms = 15000) {
  HWND found = nullptr;
  wintest::WaitUntil(
      [&] {
        for (HWND w : wintest::TopWindows(GetCurrentProcessId()))
          if (IsWindowVisible(w) && wintest::ClassName(w) == "#32770" &&
              wintest::WindowText(w) == title) {
            found = w;
            return true;
          }
        return false;
      },
      ms);
  return found;
}

// The user on a second thread: each step waits for its window and acts.
class User {
 public:
  explicit User(std::vector<std::function<void()>> steps)
      : m_thread([s = std::move(steps)] {
          for (const auto& step : s) step();
        }) {}
  ~User() { m_thread.join(); }

 private:
  std::thread m_thread;
};

// Reads a message box's text and presses its OK button.
std::function<void()> AnswerMessage(std::string* text) {
  return [text] {
    HWND box = WaitForDialog(kHostTitle);
    if (!box) return;
    *text = wintest::WindowText(GetDlgItem(box, 0xFFFF));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    wintest::WaitUntil([&] { return !IsWindow(box); }, 5000);
  };
}

// Waits until the tree shows an item named `name` selected.
// The shell fills a folder tree at its own pace: on a machine busy with
// other builds that has taken more than 15 s.
void WaitSelected(HWND tree, const std::string& name) {
  wintest::WaitUntil(
      [&] { return wintest::TreeItemText(tree, TreeView_GetSelection(tree)) == name; }, 45000);
}

std::vector<std::string> ChildTexts(HWND tree, HTREEITEM parent) {
  std::vector<std::string> texts;
  HTREEITEM item = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
  for (; item; item = TreeView_GetNextSibling(tree, item))
    texts.push_back(wintest::TreeItemText(tree, item));
  return texts;
}

HTREEITEM RootItem(HWND tree, const std::string& text) {
  for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item))
    if (wintest::TreeItemText(tree, item) == text) return item;
  return nullptr;
}

std::set<std::string> ListNames(HWND list) {
  std::set<std::string> names;
  int n = ListView_GetItemCount(list);
  for (int i = 0; i < n; ++i) {
    char text[MAX_PATH] = {};
    ListView_GetItemText(list, i, 0, text, MAX_PATH);
    names.insert(text);
  }
  return names;
}

int ListIndex(HWND list, const std::string& name) {
  LVFINDINFOA find{};
  find.flags = LVFI_STRING;
  find.psz = name.c_str();
  return ListView_FindItem(list, -1, &find);
}

std::string Desktop() {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

void Copy(const std::string& from, const std::string& to) {
  CopyFileA(from.c_str(), to.c_str(), FALSE);
}
void WriteText(const std::string& path, const char* text) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, text, static_cast<DWORD>(std::strlen(text)), &n, nullptr);
  CloseHandle(f);
}

// The folders of the test on the desktop, so that the tree shows them at its
// top level: 600 pictures; a mixed folder; a photo; a hidden folder; a file.
class DesktopFolders {
 public:
  DesktopFolders() {
    std::string tag = std::to_string(GetCurrentProcessId());
    many = "vtbg-" + tag + "-many";
    mixed = "vtbg-" + tag + "-mixed";
    hidden = "vtbg-" + tag + "-hidden";
    photo = "vtbg-" + tag + "-photo";
    file = "vtbg-" + tag + "-file.txt";
    std::string d = Desktop();
    CreateDirectoryA((d + "\\" + many).c_str(), nullptr);
    for (int i = 0; i < 600; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "\\p%03d.png", i);
      Copy(Picture("small/picture.png"), d + "\\" + many + name);
    }
    std::string m = d + "\\" + mixed;
    CreateDirectoryA(m.c_str(), nullptr);
    CreateDirectoryA((m + "\\sub").c_str(), nullptr);
    Copy(Picture("small/picture.png"), m + "\\sub\\inner.png");
    Copy(Picture("small/picture.jpg"), m + "\\beach.day.JPG");
    Copy(Picture("large/picture.png"), m + "\\b.png");
    Copy(Picture("small/picture.bmp"), m + "\\c.bmp");
    Copy(Picture("small/picture.png"), m + "\\hidden.png");
    SetFileAttributesA((m + "\\hidden.png").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteText(m + "\\notes.txt", "not a picture\n");
    WriteText(m + "\\fake.jpg", "a text file named like a picture\n");
    // The fuzzer's TGA whose header claims 65535 x 65535 pixels.
    std::string tga = wintest::ReadFileText(testpaths::Native(
        std::string(VT_SOURCE_DIR) + "/manager/background/testdata/freeimage-tga-huge-size.bin"));
    HANDLE f = CreateFileA((m + "\\huge.tga").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    DWORD n = 0;
    WriteFile(f, tga.data() + 1, static_cast<DWORD>(tga.size() - 1), &n, nullptr);
    CloseHandle(f);
    CreateDirectoryA((d + "\\" + photo).c_str(), nullptr);
    Copy(Picture("large/picture.jpg"), d + "\\" + photo + "\\photo.jpg");
    CreateDirectoryA((d + "\\" + hidden).c_str(), nullptr);
    SetFileAttributesA((d + "\\" + hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteText(d + "\\" + file, "x");
  }
  ~DesktopFolders() {
    std::string d = Desktop();
    for (const std::string& f : {many, mixed, hidden, photo}) wintest::RemoveTree(d + "\\" + f);
    DeleteFileA((d + "\\" + file).c_str());
  }
  std::string Path(const std::string& name) const { return Desktop() + "\\" + name; }
  std::string many, mixed, hidden, photo, file;
};

// A main window with the page on it, as the Manager places it.
class Page : public ::testing::Test {
 protected:
  void SetUp() override {
    host = CreateWindowExA(0, "STATIC", kHostTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                           600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    SetMessageOwner(host);
    ASSERT_TRUE(page.CreatePage(host));
    wnd = page.GetSafeHwnd();
    tree = GetDlgItem(wnd, IDC_FOLDER_TREE);
    list = GetDlgItem(wnd, IDC_IMAGE_LIST);
    progress = GetDlgItem(wnd, IDC_SAVE_PROGRESS);
    Pump(200);
  }
  void TearDown() override {
    SetMessageOwner(nullptr);
    if (wnd) DestroyWindow(wnd);
    DestroyWindow(host);
  }
  // Selects a top-level folder of the tree and waits for the list.
  void SelectRoot(const std::string& name) {
    HTREEITEM item = RootItem(tree, name);
    ASSERT_NE(item, nullptr) << name;
    TreeView_SelectItem(tree, item);
    Pump(300);
  }
  void Select(int index) {
    ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  int Pos() const { return static_cast<int>(SendMessageA(progress, PBM_GETPOS, 0, 0)); }
  void ClickSave() {
    SendMessageA(wnd, WM_COMMAND, MAKEWPARAM(IDC_SAVE_PC, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(wnd, IDC_SAVE_PC)));
  }

  DesktopFolders folders;
  HWND host = nullptr;
  CDlgBackgroundImage page;
  HWND wnd = nullptr, tree = nullptr, list = nullptr, progress = nullptr;
};

TEST_F(Page, TreeShowsTheDesktopsFoldersOnlyAndSelectsTheFirst) {
  std::vector<std::string> top = ChildTexts(tree, nullptr);
  ASSERT_FALSE(top.empty());
  std::set<std::string> names(top.begin(), top.end());
  EXPECT_TRUE(names.count(folders.many));
  EXPECT_TRUE(names.count(folders.mixed));
  EXPECT_FALSE(names.count(folders.hidden)) << "hidden folders are not shown";
  EXPECT_FALSE(names.count(folders.file)) << "files are not shown";
  HTREEITEM first = TreeView_GetRoot(tree);
  EXPECT_EQ(TreeView_GetSelection(tree), first);
  EXPECT_TRUE(TreeView_GetItemState(tree, first, TVIS_EXPANDED) & TVIS_EXPANDED);

  // A folder shows the shell's small folder icon, and its open icon when
  // selected, once the shell's list (built on a thread) is attached.
  ASSERT_TRUE(
      PumpUntil([&] { return TreeView_GetImageList(tree, TVSIL_NORMAL) != nullptr; }, 10000));
  TVITEMA icons{};
  icons.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  icons.hItem = RootItem(tree, folders.many);
  ASSERT_TRUE(TreeView_GetItem(tree, &icons));
  SHFILEINFOA shell{};
  std::string many = folders.Path(folders.many);
  SHGetFileInfoA(many.c_str(), 0, &shell, sizeof shell, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  EXPECT_EQ(icons.iImage, shell.iIcon);
  SHGetFileInfoA(many.c_str(), 0, &shell, sizeof shell,
                 SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
  EXPECT_EQ(icons.iSelectedImage, shell.iIcon);
  EXPECT_NE(icons.iImage, icons.iSelectedImage);

  // Sub-folders are there once the folder was first selected, before it is opened.
  SelectRoot(folders.mixed);
  HTREEITEM mixed = RootItem(tree, folders.mixed);
  EXPECT_EQ(ChildTexts(tree, mixed), std::vector<std::string>{"sub"});
  EXPECT_EQ(page.CurDir(), folders.Path(folders.mixed));
}

TEST_F(Page, ListsPicturesOnlyAtMost500AndRebuildsOnAnotherFolder) {
  SelectRoot(folders.many);
  EXPECT_EQ(ListView_GetItemCount(list), 500);
  EXPECT_EQ(ListView_GetItemState(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1))
      << "items have check boxes";

  Select(3);
  ASSERT_TRUE(PumpUntil([&] { return page.HasPreview(); }, 5000));
  SendMessageA(progress, PBM_SETPOS, 40, 0);

  SelectRoot(folders.mixed);
  EXPECT_EQ(ListNames(list),
            (std::set<std::string>{"beach.day.JPG", "b.png", "c.bmp", "huge.tga"}));
  EXPECT_FALSE(page.HasPreview()) << "the preview is cleared";
  EXPECT_EQ(Pos(), 0) << "the progress bar is reset";

  // A virtual folder (My Computer) changes nothing.
  ComRef<IShellFolder> desktop;
  SHGetDesktopFolder(desktop.put());
  UniquePidl drives;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, drives.put());
  std::string drivesName;
  CShellPidl::GetName(desktop.get(), drives.get(), SHGDN_NORMAL, &drivesName);
  if (HTREEITEM item = RootItem(tree, drivesName)) {
    TreeView_SelectItem(tree, item);
    Pump(300);
    EXPECT_EQ(page.CurDir(), folders.Path(folders.mixed));
    EXPECT_EQ(ListView_GetItemCount(list), 4);
  }
}

TEST_F(Page, ClickPreviewsCheckingDoesNotAndSelectAllToggles) {
  SelectRoot(folders.mixed);
  ASSERT_EQ(ListView_GetItemCount(list), 4);
  int b = ListIndex(list, "b.png");
  ListView_SetCheckState(list, b, TRUE);
  Pump(100);
  EXPECT_FALSE(page.HasPreview()) << "a check box never previews";
  Select(b);
  EXPECT_TRUE(PumpUntil([&] { return page.HasPreview(); }, 5000));
  EXPECT_FALSE(page.IsBusy());
  Pump(300);
  wintest::SaveScreenshot("background-page-hosted");

  page.OnSelectAll();  // one checked: all unchecked
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(ListView_GetCheckState(list, i)) << i;
  page.OnSelectAll();  // none checked: all checked
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ListView_GetCheckState(list, i)) << i;

  // The damaged picture cannot be previewed: string 102, empty preview.
  std::string text;
  {
    User user({AnswerMessage(&text)});
    Select(ListIndex(list, "huge.tga"));
  }
  EXPECT_EQ(text, "Can't preview of selected IMAGE.");
  EXPECT_FALSE(page.HasPreview());
}

// A window's client area as its WM_PRINTCLIENT draws it, in 32-bit pixels.
struct Rendered {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  COLORREF at(int x, int y) const {
    uint32_t v = px[static_cast<size_t>(y) * width + x];
    return RGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  }
};
Rendered Render(HWND wnd) {
  RECT rc;
  GetClientRect(wnd, &rc);
  Rendered out;
  out.width = rc.right;
  out.height = rc.bottom;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), out.width, -out.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SendMessageA(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  out.px.assign(p, p + static_cast<size_t>(out.width) * out.height);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  return out;
}

// A JPEG larger than the preview is decoded at a reduced size that still
// covers the area, so it fills the area as the full picture did; when the
// area grows past that size, the picture is decoded again to fill it.
TEST_F(Page, ReducedPreviewFillsTheAreaAlsoAfterEnlarging) {
  SelectRoot(folders.photo);
  ASSERT_EQ(ListView_GetItemCount(list), 1);
  HWND preview = GetDlgItem(wnd, IDC_PREVIEW);
  // The photo: 1600 x 1200, green at the top to yellow at the bottom, a blue
  // disc in the middle.
  auto isYellow = [](COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) > 170 && GetBValue(c) < 90;
  };
  auto isGreen = [](COLORREF c) {
    return GetRValue(c) < 90 && GetGValue(c) > 130 && GetBValue(c) < 110;
  };
  auto isBlue = [](COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 110; };
  auto expectFilled = [&](const char* when) {
    Rendered r = Render(preview);
    ASSERT_GT(r.width, 100) << when;
    EXPECT_TRUE(isGreen(r.at(0, 0))) << when;
    EXPECT_TRUE(isBlue(r.at(r.width / 2, r.height / 2))) << when;
    EXPECT_TRUE(isYellow(r.at(r.width - 1, r.height - 1)))
        << when << ": the picture reaches the corner";
  };
  RECT area{};
  GetClientRect(preview, &area);
  ASSERT_LT(area.right, 800) << "the area is smaller than half the photo: a reduced decoding";
  Select(0);
  ASSERT_TRUE(PumpUntil([&] { return page.HasPreview(); }, 5000));
  expectFilled("as first shown");
  Pump(300);
  wintest::SaveScreenshot("background-page-photo-preview");

  RECT bounds{};
  GetWindowRect(wnd, &bounds);
  SetWindowPos(wnd, nullptr, 0, 0, bounds.right - bounds.left + 500,
               bounds.bottom - bounds.top + 300, SWP_NOMOVE | SWP_NOZORDER);
  Pump(100);
  GetClientRect(preview, &area);
  ASSERT_GT(area.right, 800) << "wider than the photo at half its size";
  expectFilled("after enlarging");
  Pump(300);
  wintest::SaveScreenshot("background-page-photo-preview-enlarged");
}

// The EBJ file: header, byte sum and a 720 x 576 baseline JPEG.
void ExpectEbj(const std::string& path) {
  std::string f = wintest::ReadFileText(path);
  ASSERT_GT(f.size(), 16u) << path;
  auto* p = reinterpret_cast<const uint8_t*>(f.data());
  EXPECT_EQ(f.compare(0, 6, "VTSDBG"), 0);
  uint32_t length = p[8] | p[9] << 8 | p[10] << 16 | uint32_t(p[11]) << 24;
  uint32_t sum = p[12] | p[13] << 8 | p[14] << 16 | uint32_t(p[15]) << 24, actual = 0;
  ASSERT_EQ(f.size(), 16u + length);
  for (size_t i = 16; i < f.size(); ++i) actual += p[i];
  EXPECT_EQ(sum, actual);
  FIMEMORY* mem = FreeImage_OpenMemory(const_cast<BYTE*>(p + 16), length);
  EXPECT_EQ(FreeImage_GetFileTypeFromMemory(mem, 0), FIF_JPEG);
  FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, mem, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(dib), 720u);
  EXPECT_EQ(FreeImage_GetHeight(dib), 576u);
  FreeImage_Unload(dib);
  FreeImage_CloseMemory(mem);
}

TEST_F(Page, SaveConvertsCheckedPicturesIntoTheCardsBackgroundFolder) {
  // The card: a folder inside the listed one, picked in the picker's tree.
  std::string card = folders.Path(folders.mixed) + "\\card";
  CreateDirectoryA(card.c_str(), nullptr);
  SelectRoot(folders.mixed);
  ASSERT_EQ(ListView_GetItemCount(list), 4);

  // Nothing checked.
  std::string text;
  {
    User user({AnswerMessage(&text)});
    ClickSave();
  }
  EXPECT_EQ(text, "You must select IMAGE files.");

  // One picture: the picker opens at the listed folder; the user picks the card.
  ListView_SetCheckState(list, ListIndex(list, "beach.day.JPG"), TRUE);
  std::string pickerAt;
  int posDuringMessage = -1;
  {
    User user({[&] {
                 HWND picker =
                     WaitForDialog("Please select \"Removable Disk.\" (the SD card folder)");
                 ASSERT_NE(picker, nullptr);
                 HWND pickerTree = FindWindowExA(picker, nullptr, "SysTreeView32", nullptr);
                 // The picker selects its starting folder once it shows; a
                 // selection made before that is overridden.
                 WaitSelected(pickerTree, folders.mixed);
                 HTREEITEM at = TreeView_GetSelection(pickerTree);
                 pickerAt = wintest::TreeItemText(pickerTree, at);
                 TreeView_Expand(pickerTree, at, TVE_EXPAND);
                 for (HTREEITEM c = TreeView_GetChild(pickerTree, at); c;
                      c = TreeView_GetNextSibling(pickerTree, c))
                   if (wintest::TreeItemText(pickerTree, c) == "card")
                     TreeView_SelectItem(pickerTree, c);
                 WaitSelected(pickerTree, "card");
                 PostMessageA(picker, WM_COMMAND, IDOK, 0);
               },
               [&] {
                 HWND box = WaitForDialog(kHostTitle);
                 posDuringMessage = static_cast<int>(SendMessageA(progress, PBM_GETPOS, 0, 0));
                 text = wintest::WindowText(GetDlgItem(box, 0xFFFF));
                 PostMessageA(box, WM_COMMAND, IDOK, 0);
               }});
    ClickSave();
  }
  EXPECT_EQ(pickerAt, folders.mixed);
  EXPECT_EQ(text, "SAVED!!\r\n1 image has been converted as EBJ file.");
  EXPECT_EQ(posDuringMessage, 1);
  EXPECT_EQ(Pos(), 0) << "back to 0 after the message";
  EXPECT_EQ(page.CardDir(), card);
  ExpectEbj(card + "\\BACKGROUND\\beach.day.ebj");

  // Two pictures, one of them refused: the plural message. The picker opens
  // at the card folder, so OK alone saves there again.
  DeleteFileA((card + "\\BACKGROUND\\beach.day.ebj").c_str());
  ListView_SetCheckState(list, ListIndex(list, "huge.tga"), TRUE);
  {
    User user({[&] {
                 HWND picker =
                     WaitForDialog("Please select \"Removable Disk.\" (the SD card folder)");
                 ASSERT_NE(picker, nullptr);
                 WaitSelected(FindWindowExA(picker, nullptr, "SysTreeView32", nullptr), "card");
                 PostMessageA(picker, WM_COMMAND, IDOK, 0);
               },
               AnswerMessage(&text)});
    ClickSave();
  }
  EXPECT_EQ(text, "SAVED!!\r\nImages have been converted as EBJ file.");
  ExpectEbj(card + "\\BACKGROUND\\beach.day.ebj");
  EXPECT_EQ(GetFileAttributesA((card + "\\BACKGROUND\\huge.ebj").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((folders.Path(folders.mixed) + "\\BACKGROUND").c_str()),
            INVALID_FILE_ATTRIBUTES)
      << "nothing saved beside the pictures";
}

TEST_F(Page, EnlargingKeepsBottomRowAndColumnWidths) {
  auto rectOf = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(wnd, id), &r);
    MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const int ids[] = {IDC_STEP1,   IDC_FOLDER_TREE,   IDC_IMAGE_LIST, IDC_STEP2,
                     IDC_SAVE_PC, IDC_SAVE_PROGRESS, IDC_PREVIEW};
  RECT before[7], after[7];
  for (int i = 0; i < 7; ++i) before[i] = rectOf(ids[i]);
  RECT client{};
  GetClientRect(wnd, &client);
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(wnd, ids[i]))) << ids[i];
    EXPECT_LE(before[i].bottom, client.bottom) << ids[i] << " lies inside the page";
    EXPECT_GT(before[i].bottom, before[i].top) << ids[i];
  }
  RECT save = before[4];
  EXPECT_EQ(save.right - save.left, 419) << "the save button takes its bitmap's size";
  EXPECT_EQ(save.bottom - save.top, 37);
  RECT page{};
  GetWindowRect(wnd, &page);
  SetWindowPos(wnd, nullptr, 0, 0, page.right - page.left + 100, page.bottom - page.top + 80,
               SWP_NOMOVE | SWP_NOZORDER);
  for (int i = 0; i < 7; ++i) after[i] = rectOf(ids[i]);
  auto same = [](RECT a, RECT b, int dx, int dy, int dw, int dh) {
    return a.left + dx == b.left && a.top + dy == b.top &&
           a.right - a.left + dw == b.right - b.left && a.bottom - a.top + dh == b.bottom - b.top;
  };
  EXPECT_TRUE(same(before[0], after[0], 0, 0, 0, 0)) << "banner 1";
  EXPECT_TRUE(same(before[1], after[1], 0, 0, 0, 80)) << "tree";
  EXPECT_TRUE(same(before[2], after[2], 0, 0, 0, 80)) << "list";
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(same(before[i], after[i], 0, 80, 0, 0)) << ids[i];
  EXPECT_TRUE(same(before[6], after[6], 0, 0, 100, 80)) << "preview";
}

}  // namespace
