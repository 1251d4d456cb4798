// The folder picker in the real shell dialog: the test thread runs it, a
// second thread plays the user (finds the dialog, reads its layout, selects
// items, presses OK or Cancel).
#include "manager/background/xbrowseforfolder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "manager/background/shellpidl.h"
#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

// A top-level dialog of this process with that title (nullptr: any).
HWND FindDialog(const char* title) {
  HWND found = nullptr;
  wintest::WaitUntil(
      [&] {
        for (HWND w : wintest::TopWindows(GetCurrentProcessId()))
          if (IsWindowVisible(w) && wintest::ClassName(w) == "#32770" &&
              (!title || wintest::WindowText(w) == title)) {
            found = w;
            return true;
          }
        return false;
      },
      10000);
  return found;
}

// Runs `user` on a second thread while `modal` runs here.
template <typename Modal>
auto WithUser(Modal modal, const std::function<void()>& user) {
  std::thread t(user);
  auto result = modal();
  t.join();
  return result;
}

RECT ClientRectOf(HWND dlg, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

SIZE WindowSize(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

UniquePidl PidlOf(const std::string& path) {
  UniquePidl pidl;
  std::wstring wide(path.begin(), path.end());
  SHParseDisplayName(wide.c_str(), nullptr, pidl.put(), 0, nullptr);
  return pidl;
}

struct Com {
  Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Com() { CoUninitialize(); }
};

TEST(XBrowseForFolder, BufferBelow260ShowsNothing) {
  std::atomic<bool> shown{false};
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done) {
      for (HWND w : wintest::TopWindows(GetCurrentProcessId()))
        if (IsWindowVisible(w) && wintest::ClassName(w) == "#32770") {
          shown = true;
          PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        }
      Sleep(20);
    }
  });
  char buf[259];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(XBrowseForFolder(nullptr, nullptr, -1, "Never", buf, sizeof buf), 0);
  EXPECT_EQ(buf[0], 'x') << "the buffer is left alone";
  EXPECT_EQ(XBrowseForFolder(nullptr, nullptr, -1, "Never", nullptr, 520), 0);
  Sleep(300);
  done = true;
  watch.join();
  EXPECT_FALSE(shown);
}

// The tree's selected item and those above it, as "Desktop|My Computer|...".
std::string SelectedPath(HWND tree) {
  std::string path;
  for (HTREEITEM it = TreeView_GetSelection(tree); it; it = TreeView_GetParent(tree, it))
    path = wintest::TreeItemText(tree, it) + (path.empty() ? "" : "|" + path);
  return path;
}

TEST(XBrowseForFolder, TitleLayoutOkStateAndResult) {
  Com com;
  testpaths::TempFolder dir{"browse", testpaths::Place::kDriveRoot};  // selected by its path
  std::string chosen = dir / "card";
  ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), nullptr));

  // The shell's own dialog with the same options, for its size.
  SIZE plain{};
  WithUser(
      [&] {
        BROWSEINFOA bi{};
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
        bi.lpszTitle = nullptr;
        UniquePidl p(SHBrowseForFolderA(&bi));
        return 0;
      },
      [&] {
        HWND dlg = FindDialog(nullptr);
        ASSERT_NE(dlg, nullptr);
        plain = WindowSize(dlg);
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
      });

  const char* caption = "Please select \"Removable Disk.\" (the SD card folder)";
  char buf[520] = "old";
  BOOL result = WithUser(
      [&] { return XBrowseForFolder(nullptr, chosen.c_str(), CSIDL_DESKTOP, caption, buf, 518); },
      [&] {
        HWND dlg = FindDialog(caption);
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(GetWindowLongPtrA(dlg, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
        SIZE grown = WindowSize(dlg);
        EXPECT_EQ(grown.cx, plain.cx + 40);
        EXPECT_EQ(grown.cy, plain.cy + 30);

        RECT client{};
        GetClientRect(dlg, &client);
        HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
        RECT c = ClientRectOf(dlg, cancel), o = ClientRectOf(dlg, ok);
        EXPECT_EQ(c.right, client.right - 10);
        EXPECT_EQ(c.bottom, client.bottom - 10);
        EXPECT_EQ(o.right, c.left - 10);
        EXPECT_EQ(o.top, c.top);
        EXPECT_EQ(o.bottom, c.bottom);
        EXPECT_EQ(o.right - o.left, c.right - c.left);
        HWND tree = FindWindowExA(dlg, nullptr, "SysTreeView32", nullptr);
        ASSERT_NE(tree, nullptr);
        RECT t = ClientRectOf(dlg, tree);
        EXPECT_EQ(t.left, 10);
        EXPECT_EQ(t.right, client.right - 10);
        EXPECT_EQ(t.top, 10);
        EXPECT_EQ(t.bottom, o.top - 10);
        if (HWND edit = FindWindowExA(dlg, nullptr, "Edit", nullptr)) {
          EXPECT_FALSE(IsWindowVisible(edit)) << "no edit box asked for";
        }

        // Opened at the initial folder: OK is enabled there.
        EXPECT_TRUE(IsWindowEnabled(ok));
        HTREEITEM folder = TreeView_GetSelection(tree);
        // A virtual folder (My Computer) has no path: OK is disabled.
        UniquePidl drives;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, drives.put());
        SendMessageA(dlg, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(drives.get()));
        EXPECT_TRUE(wintest::WaitUntil([&] { return !IsWindowEnabled(ok); }, 2000));
        // Back to the folder, and OK. While another program changes folders
        // (the Manager test beside this one saving to its card), Wine's
        // picker has been seen to stay on My Computer after a selection by
        // path: asked again then, as a person clicks again.
        bool enabled = false;
        for (int ask = 0; ask < 3 && !enabled; ++ask) {
          SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(chosen.c_str()));
          enabled = wintest::WaitUntil([&] { return IsWindowEnabled(ok) != FALSE; }, 2000);
          if (!enabled)
            std::fprintf(stderr, "selection not followed: %s\n", SelectedPath(tree).c_str());
        }
        if (!enabled && folder != nullptr) {
          // The picker no longer finds the path (it has been seen on an idle
          // machine too), but the folder's item is still in its tree: a
          // person clicks it there.
          TreeView_SelectItem(tree, folder);
          enabled = wintest::WaitUntil([&] { return IsWindowEnabled(ok) != FALSE; }, 2000);
        }
        EXPECT_TRUE(enabled) << "selected: " << SelectedPath(tree);
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
      });
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(buf, chosen.c_str());

  // Cancel: 0 and an empty buffer.
  result =
      WithUser([&] { return XBrowseForFolder(nullptr, chosen.c_str(), -1, "Cancel me", buf, 520); },
               [&] {
                 HWND dlg = FindDialog("Cancel me");
                 ASSERT_NE(dlg, nullptr);
                 PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
               });
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(buf, "");
}

// Which items let OK choose them: existing file-system folders only, never
// shortcuts or virtual folders.
TEST(XBrowseForFolder, OkOnlyForExistingFolderPathsThatAreNoShortcuts) {
  Com com;
  wintest::TempDir dir;
  std::string folder = dir / "folder", gone = dir / "gone", link = dir / "folder.lnk";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(gone.c_str(), nullptr));
  {
    ComRef<IShellLinkA> shortcut;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IShellLinkA, shortcut.put_void()));
    shortcut->SetPath(folder.c_str());
    ComRef<IPersistFile> file;
    ASSERT_HRESULT_SUCCEEDED(shortcut->QueryInterface(IID_IPersistFile, file.put_void()));
    std::wstring wide(link.begin(), link.end());
    ASSERT_HRESULT_SUCCEEDED(file->Save(wide.c_str(), TRUE));
  }
  UniquePidl folderPidl = PidlOf(folder), goneP = PidlOf(gone), linkPidl = PidlOf(link), drives;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, drives.put());
  ASSERT_TRUE(folderPidl && goneP && linkPidl && drives);
  RemoveDirectoryA(gone.c_str());

  EXPECT_TRUE(BrowseItemIsUsableFolder(folderPidl.get()));
  EXPECT_FALSE(BrowseItemIsUsableFolder(linkPidl.get())) << "a shortcut";
  EXPECT_FALSE(BrowseItemIsUsableFolder(drives.get())) << "a virtual folder";
  EXPECT_FALSE(BrowseItemIsUsableFolder(goneP.get())) << "a path that no longer exists";
  EXPECT_FALSE(BrowseItemIsUsableFolder(nullptr));
}

// The ID-list helpers on hand-made lists.
TEST(ShellPidl, SizeNextConcatCopy) {
  const BYTE a[] = {5, 0, 'a', 'b', 'c', 4, 0, 'd', 'e', 0, 0};
  auto* pa = reinterpret_cast<LPCITEMIDLIST>(a);
  EXPECT_EQ(CShellPidl::GetSize(pa), sizeof a);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(CShellPidl::GetNextItem(pa)), a + 5);
  const BYTE empty[] = {0, 0};
  EXPECT_EQ(CShellPidl::GetSize(reinterpret_cast<LPCITEMIDLIST>(empty)), 2u);
  EXPECT_EQ(CShellPidl::GetSize(nullptr), 0u);

  UniquePidl both(CShellPidl::ConcatPidls(pa, pa));
  ASSERT_TRUE(both);
  ASSERT_EQ(CShellPidl::GetSize(both.get()), 2 * sizeof a - 2);
  EXPECT_EQ(std::memcmp(both.get(), a, 9), 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(both.get()) + 9, a, sizeof a), 0);
  UniquePidl second(CShellPidl::ConcatPidls(nullptr, pa));
  EXPECT_EQ(std::memcmp(second.get(), a, sizeof a), 0);

  UniquePidl first(CShellPidl::CopyItemID(pa));
  ASSERT_EQ(CShellPidl::GetSize(first.get()), 7u);
  EXPECT_EQ(std::memcmp(first.get(), a, 5), 0);
}

}  // namespace
