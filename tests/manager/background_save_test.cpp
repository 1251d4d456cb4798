// The background page in the real Manager.exe, driven from outside by the
// window driver as a user would: pick a folder in the tree by typing its
// name, click a picture (preview), check pictures with the keyboard, SAVE MY
// PC, pick the card folder in the picker, read the message, find the files.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

const char kTitle[] = "VT-MANAGER  >  BACKGROUND IMAGE";
const char kPicker[] = "Please select \"Removable Disk.\" (the SD card folder)";
constexpr int kTree = 1005, kList = 1006, kSave = 1007, kProgress = 1008;

// Runs the window driver; its output without the line end.
std::string Drive(const std::vector<std::string>& args, DWORD* exitCode = nullptr) {
  std::string line;
  for (const std::string& a : args) {
    std::string quoted;
    for (char c : a) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    line += (line.empty() ? "\"" : " \"") + quoted + "\"";
  }
  wintest::RunResult r;
  bool ran = wintest::RunCapture(wintest::ExeDir() + "windriver.exe", line, &r, 60000);
  if (exitCode) *exitCode = ran ? r.exitCode : 1;
  EXPECT_TRUE(ran && r.exitCode == 0) << line << "\n" << r.output;
  while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
  return r.out;
}

std::string Handle(HWND w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w)));
  return buf;
}

std::string Desktop() {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::string Picture(const std::string& name) { return testpaths::Fixture("pictures/" + name); }

TEST(ManagerBackgroundPage, SaveFromAClickToTheFilesOnTheCard) {
  // A folder of pictures on the desktop (a top-level folder of the tree),
  // with the card folder inside it.
  std::string name = "vtbgapp-" + std::to_string(GetCurrentProcessId());
  std::string folder = Desktop() + "\\" + name;
  wintest::RemoveTree(folder);
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  struct Remove {
    std::string path;
    ~Remove() { wintest::RemoveTree(path); }
  } removeAtEnd{folder};
  ASSERT_TRUE(CreateDirectoryA((folder + "\\card").c_str(), nullptr));
  CopyFileA(Picture("large/picture-4000.jpg").c_str(), (folder + "\\beach.jpg").c_str(), FALSE);
  CopyFileA(Picture("large/picture.png").c_str(), (folder + "\\logo.png").c_str(), FALSE);
  CopyFileA(Picture("small/picture.bmp").c_str(), (folder + "\\sunset.bmp").c_str(), FALSE);

  wintest::Process manager;
  ASSERT_TRUE(manager.Start(wintest::ExeDir() + "Manager.exe"));
  HWND main = wintest::WaitForTopWindow(manager.pid(), "#32770", kTitle, 20000);
  ASSERT_NE(main, nullptr);
  std::string win = "pid=" + std::to_string(manager.pid()) + ",title=" + kTitle;
  Drive({"-t", "15000", "gone",
         "class=SplashScreenExClass,visible=0,pid=" + std::to_string(manager.pid())});
  HWND list = nullptr;
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        EnumChildWindows(
            main,
            [](HWND w, LPARAM lp) -> BOOL {
              if (GetDlgCtrlID(w) != kList) return TRUE;
              *reinterpret_cast<HWND*>(lp) = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&list));
        return list != nullptr;
      },
      5000));

  // Step 1: type the folder's name in the tree; the list shows its pictures.
  Drive({"chars", win, std::to_string(kTree), name});
  ASSERT_TRUE(wintest::WaitUntil([&] { return ListView_GetItemCount(list) == 3; }, 10000))
      << ListView_GetItemCount(list);

  // A click on the first row previews it (inside the click's handling).
  Drive({"mouse", win, std::to_string(kList), "at=60,8"});
  EXPECT_TRUE(wintest::WaitUntil([&] { return ListView_GetNextItem(list, -1, LVNI_SELECTED) == 0; },
                                 10000));
  Drive({"screenshot", win,
         testpaths::Native(std::string(VT_SOURCE_DIR) +
                           "/build/screenshots/manager-background-page.png")});

  // Check all three with the keyboard.
  Drive({"keys", win, "HOME", "SPACE", "DOWN", "SPACE", "DOWN", "SPACE"});
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(wintest::WaitUntil(
        [&] {
          return ListView_GetItemState(list, i, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        },
        10000))
        << i;

  // Step 2: SAVE MY PC; the picker opens at the folder; open it and pick "card".
  Drive({"click", win, std::to_string(kSave)});
  HWND pickerWnd = wintest::WaitForTopWindow(manager.pid(), "#32770", kPicker, 20000);
  ASSERT_NE(pickerWnd, nullptr);
  std::string picker = Handle(pickerWnd);
  // It opens with the folder selected (once it has made its own first
  // selection): open it (the right arrow key) and type the sub-folder's name.
  HWND pickerTree = FindWindowExA(pickerWnd, nullptr, "SysTreeView32", nullptr);
  ASSERT_NE(pickerTree, nullptr);
  auto selected = [&](const std::string& want) {
    return wintest::WaitUntil(
        [&] {
          return Drive({"tree-selected", Handle(pickerTree)}) == want;
        },
        20000);
  };
  ASSERT_TRUE(selected(name)) << Drive({"tree-selected", Handle(pickerTree)});
  HTREEITEM folderItem = TreeView_GetSelection(pickerTree);
  PostMessageA(pickerTree, WM_KEYDOWN, VK_RIGHT, 1);
  PostMessageA(pickerTree, WM_KEYUP, VK_RIGHT, 0xC0000001);
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        return (TreeView_GetItemState(pickerTree, folderItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
      },
      10000));
  Drive({"chars", Handle(pickerTree), "card"});
  ASSERT_TRUE(selected("card")) << Drive({"tree-selected", Handle(pickerTree)});
  Drive({"click", picker, "1"});
  std::string box = "pid=" + std::to_string(manager.pid()) + ",class=#32770,title=" + kTitle;
  Drive({"gone", picker});
  std::string text;
  wintest::WaitUntil(
      [&] {
        for (HWND w : wintest::TopWindows(manager.pid()))
          if (w != main && IsWindowVisible(w) && wintest::WindowText(w) == kTitle) {
            text = wintest::WindowText(GetDlgItem(w, 0xFFFF));
            return true;
          }
        return false;
      },
      30000);
  EXPECT_EQ(text, "SAVED!!\r\nImages have been converted as EBJ file.");
  HWND progress = GetDlgItem(GetParent(list), kProgress);
  EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 3) << "full while the message shows";
  Drive({"keys", box, "ENTER"});
  EXPECT_TRUE(
      wintest::WaitUntil([&] { return SendMessageA(progress, PBM_GETPOS, 0, 0) == 0; }, 10000))
      << "the bar goes back to 0 once the message is closed";

  for (const char* ebj : {"beach.ebj", "logo.ebj", "sunset.ebj"}) {
    std::string data = wintest::ReadFileText(folder + "\\card\\BACKGROUND\\" + ebj);
    ASSERT_GT(data.size(), 16u) << ebj;
    EXPECT_EQ(data.compare(0, 6, "VTSDBG"), 0) << ebj;
    auto* p = reinterpret_cast<const unsigned char*>(data.data());
    uint32_t length = p[8] | p[9] << 8 | p[10] << 16 | uint32_t(p[11]) << 24;
    EXPECT_EQ(data.size(), 16u + length) << ebj;
    EXPECT_EQ(data.compare(16, 2, "\xFF\xD8"), 0) << ebj;
  }

  Drive({"click", win, "1001"});  // EXIT
  EXPECT_TRUE(manager.Wait(10000));
  EXPECT_EQ(manager.ExitCode(), 0u);
}

}  // namespace
