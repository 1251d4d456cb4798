// Listing a folder of pictures, and previewing one, on the real
// background-image page hosted in this program (tools/bench.sh runs it beside
// `identify -ping` over the same files, and ImageMagick decoding the same
// picture):
//   bench_background_list SOURCE_FOLDER [PICTURE | --save]
// copies the pictures of SOURCE_FOLDER into a folder of the desktop (the
// page's tree shows the desktop's folders), selects that folder in the tree
// and prints the seconds FillImageList takes on it, the number of listed
// pictures and the seconds from the selection to the filled list. With PICTURE, then selects that
// picture in the list as a click does and prints the seconds until its preview is painted. With
// --save, then checks every picture, saves them into a card folder of the desktop through the real
// picker and prints the seconds of the run, from the progress bar's start to the closing message.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <FreeImage.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "manager/background/dlgbackgroundimage.h"
#include "manager/res/resource.h"
#include "manager/shell/showmessage.h"
#include "tests/support/pagehost.h"

namespace {

int CopyPictures(const std::string& from, const std::string& to) {
  CreateDirectoryA(to.c_str(), nullptr);
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((from + "\\*.*").c_str(), &found);
  int n = 0;
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    n += CopyFileA((from + "\\" + found.cFileName).c_str(), (to + "\\" + found.cFileName).c_str(),
                   FALSE);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return n;
}

// The run's clock: it starts when the page sets the progress bar's range
// (the picker has returned; under Wine the picker takes seconds to return
// after its window has closed) and stops when the closing message box
// disables the main window (closing the box is Wine's business too: its
// sound can hold it for seconds).
WNDPROC g_hostProc = nullptr, g_progressProc = nullptr;
std::atomic<LONGLONG> g_runStart{0}, g_runEnd{0};

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENABLE && !wp && g_runStart && !g_runEnd) g_runEnd = Now();
  return CallWindowProcA(g_hostProc, wnd, msg, wp, lp);
}

LRESULT CALLBACK ProgressProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if ((msg == PBM_SETRANGE || msg == PBM_SETRANGE32) && !g_runStart) g_runStart = Now();
  return CallWindowProcA(g_progressProc, wnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: bench_background_list SOURCE_FOLDER [PICTURE | --save]\n");
    return 2;
  }
  char desktop[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop);
  std::string name = "vtbench-list-" + std::to_string(GetCurrentProcessId());
  std::string folder = std::string(desktop) + "\\" + name;
  int files = CopyPictures(argv[1], folder);
  // Selected first, so that the measured selection lists from an empty list.
  std::string empty = folder + "-empty";
  CreateDirectoryA(empty.c_str(), nullptr);

  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  FreeImage_Initialise(FALSE);
  HWND host = pagehost::CreateHostWindow("VT-MANAGER  >  BACKGROUND IMAGE", 880, 560);
  SetMessageOwner(host);
  auto page = std::make_unique<CDlgBackgroundImage>();
  int rc = 1;
  if (files > 0 && page->CreatePage(host)) {
    HWND tree = GetDlgItem(page->GetSafeHwnd(), IDC_FOLDER_TREE);
    HWND list = GetDlgItem(page->GetSafeHwnd(), IDC_IMAGE_LIST);
    auto rootItem = [&](const std::string& text) {
      HTREEITEM item = nullptr;
      pagehost::PumpUntil(
          [&] {
            for (item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item))
              if (pagehost::TreeItemText(tree, item) == text) return true;
            return false;
          },
          20000);
      return item;
    };
    HTREEITEM item = rootItem(name);
    TreeView_SelectItem(tree, rootItem(name + "-empty"));
    pagehost::PumpUntil([&] { return ListView_GetItemCount(list) == 0; }, 20000);
    pagehost::Pump(300);
    int expected = files < CDlgBackgroundImage::kMaxListedPictures
                       ? files
                       : CDlgBackgroundImage::kMaxListedPictures;
    if (item) {
      LARGE_INTEGER f, t0, t1;
      QueryPerformanceFrequency(&f);
      QueryPerformanceCounter(&t0);
      TreeView_SelectItem(tree, item);
      // The list is filled in one go by the message the selection posts.
      bool filled =
          pagehost::PumpUntil([&] { return ListView_GetItemCount(list) >= expected; }, 120000);
      QueryPerformanceCounter(&t1);
      if (filled) {
        // FillImageList alone, as the selection's posted message runs it.
        double selection = static_cast<double>(t1.QuadPart - t0.QuadPart) / f.QuadPart;
        QueryPerformanceCounter(&t0);
        SendMessageA(page->GetSafeHwnd(), WM_FILL_IMAGE_LIST, 0, 0);
        QueryPerformanceCounter(&t1);
        std::printf("%.3f %d %.3f\n", static_cast<double>(t1.QuadPart - t0.QuadPart) / f.QuadPart,
                    ListView_GetItemCount(list), selection);
        rc = 0;
      }
      if (filled && argc == 3 && std::string(argv[2]) == "--save") {
        std::string card = std::string(desktop) + "\\" + name + "-card";
        CreateDirectoryA(card.c_str(), nullptr);
        for (int i = 0; i < ListView_GetItemCount(list); ++i) ListView_SetCheckState(list, i, TRUE);
        // The run happens inside the click, between the modal picker and
        // the modal message: a second thread plays the user.
        double seconds = 0;
        g_hostProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostProc)));
        HWND progress = GetDlgItem(page->GetSafeHwnd(), IDC_SAVE_PROGRESS);
        g_progressProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(progress, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ProgressProc)));
        std::thread user([&] {
          if (!pagehost::PickFolder("Please select \"Removable Disk.\" (the SD card folder)", card))
            return;
          std::string message = pagehost::TakeMessage(600000);
          if (message != "(no message)" && g_runStart && g_runEnd)
            seconds = static_cast<double>(g_runEnd - g_runStart) / f.QuadPart;
        });
        SendMessageA(GetDlgItem(page->GetSafeHwnd(), IDC_SAVE_PC), BM_CLICK, 0, 0);
        user.join();
        wintest::RemoveTree(card);
        if (seconds > 0) {
          std::printf("%.3f\n", seconds);
        } else {
          rc = 1;
        }
      } else if (filled && argc == 3) {
        LVFINDINFOA find{};
        find.flags = LVFI_STRING;
        find.psz = argv[2];
        int index = ListView_FindItem(list, -1, &find);
        QueryPerformanceCounter(&t0);
        ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        RedrawWindow(page->GetSafeHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        QueryPerformanceCounter(&t1);
        if (index < 0 || !page->HasPreview()) {
          rc = 1;
        } else {
          std::printf("%.3f\n", static_cast<double>(t1.QuadPart - t0.QuadPart) / f.QuadPart);
        }
      }
    }
  }
  SetMessageOwner(nullptr);
  page.reset();
  DestroyWindow(host);
  FreeImage_DeInitialise();
  wintest::RemoveTree(folder);
  RemoveDirectoryA(empty.c_str());
  return rc;
}
