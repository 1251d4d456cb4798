// What needs memory in the driven process: files dropped as from Explorer,
// list-view rows and tree-view selections read and set, and the shell's
// folder picker pointed at a folder (their messages carry pointers, which
// must point into the process that owns the control).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fw/handles.h"
#include "tests/support/windriver/driver.h"
#include "tests/support/wintest.h"

namespace windriver {
namespace {

// A block of memory in the process that owns `wnd`, for messages that carry
// pointers (list-view items, the folder picker's path).
class RemoteMemory {
 public:
  RemoteMemory(HWND wnd, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    m_process.reset(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (m_process)
      m_address = static_cast<char*>(
          VirtualAllocEx(m_process.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~RemoteMemory() {
    if (m_address) VirtualFreeEx(m_process.get(), m_address, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  char* at(size_t offset = 0) const { return m_address + offset; }
  bool ok() const { return m_address != nullptr; }
  bool Write(const void* data, size_t n, size_t offset = 0) {
    return WriteProcessMemory(m_process.get(), m_address + offset, data, n, nullptr) != FALSE;
  }
  bool Read(void* data, size_t n, size_t offset = 0) {
    return ReadProcessMemory(m_process.get(), m_address + offset, data, n, nullptr) != FALSE;
  }

 private:
  fw::UniqueHandle m_process;
  char* m_address = nullptr;
};

LRESULT SendTimeout(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR r = 0;
  SendMessageTimeoutA(w, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r);
  return static_cast<LRESULT>(r);
}

// Sets a list-view row's state bits (LVM_SETITEMSTATE) through the driven process.
bool SetRowState(HWND list, long row, UINT state, UINT mask) {
  RemoteMemory mem(list, sizeof(LVITEMA));
  LVITEMA item{};
  item.state = state;
  item.stateMask = mask;
  return mem.ok() && mem.Write(&item, sizeof item) &&
         SendTimeout(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(mem.at()));
}

// The text of a tree view's selected item ("" when none), read through
// memory `mem` of its process at `at`.
std::string TreeSelection(HWND tree, RemoteMemory& mem, size_t at = 0) {
  const size_t kText = MAX_PATH;
  TVITEMA item{};
  item.mask = TVIF_TEXT;
  item.hItem = reinterpret_cast<HTREEITEM>(SendTimeout(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  item.pszText = mem.at(at + sizeof(TVITEMA));
  item.cchTextMax = static_cast<int>(kText);
  char text[kText] = "";
  if (item.hItem && mem.Write(&item, sizeof item, at) &&
      SendTimeout(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(mem.at(at))))
    mem.Read(text, kText - 1, at + sizeof(TVITEMA));
  return text;
}
const size_t kTreeSelectionBytes = sizeof(TVITEMA) + MAX_PATH;

}  // namespace

// Files dropped as from Explorer: the DROPFILES block is written into the
// window's process (a fixed block is its own handle for DragQueryFile) and
// WM_DROPFILES posted, so the program's own handler reads and frees it.
int CmdDrop(const Args& a) {
  HWND w = FindWindowArg(a[0]);
  if (!w) return 1;
  std::wstring names;
  for (size_t i = 1; i < a.size(); ++i) {
    wchar_t full[MAX_PATH];
    std::wstring wide = wintest::Utf8ToWide(a[i]);
    if (!GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr))
      return Fail("bad path \"%s\"", a[i]), 2;
    names += full;
    names += L'\0';
  }
  names += L'\0';
  std::vector<char> block(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  auto* head = reinterpret_cast<DROPFILES*>(block.data());
  head->pFiles = sizeof(DROPFILES);
  head->fWide = TRUE;
  std::memcpy(block.data() + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  fw::UniqueHandle p(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid));
  if (!p) return Fail("cannot open the process of \"%s\"", a[0]), 1;
  void* there =
      VirtualAllocEx(p.get(), nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  bool ok = there && WriteProcessMemory(p.get(), there, block.data(), block.size(), nullptr) &&
            PostMessageW(w, WM_DROPFILES, reinterpret_cast<WPARAM>(there), 0);
  return ok ? 0 : 1;
}

// WINDOW CONTROL: a list view's rows, one line each: the check state (0 or
// 1), then every column, separated by tabs.
int CmdRows(const Args& a) {
  HWND list = Target(a);
  if (!list) return 1;
  int rows = static_cast<int>(SendTimeout(list, LVM_GETITEMCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(SendTimeout(list, LVM_GETHEADER, 0, 0));
  int columns = header ? static_cast<int>(SendTimeout(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  if (columns < 1) columns = 1;
  const size_t kText = 1024;
  RemoteMemory mem(list, sizeof(LVITEMA) + kText);
  if (!mem.ok()) return 1;
  for (int row = 0; row < rows; ++row) {
    UINT state = static_cast<UINT>(SendTimeout(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    std::printf("%d", ((state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 0);
    for (int col = 0; col < columns; ++col) {
      LVITEMA item{};
      item.iSubItem = col;
      item.pszText = mem.at(sizeof(LVITEMA));
      item.cchTextMax = static_cast<int>(kText);
      char text[kText] = "";
      if (mem.Write(&item, sizeof item) &&
          SendTimeout(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(mem.at())) >= 0)
        mem.Read(text, kText - 1, sizeof(LVITEMA));
      std::printf("\t%s", text);
    }
    std::printf("\n");
  }
  return 0;
}

// WINDOW CONTROL ROW: selects (and focuses) a list-view row.
int CmdSelectRow(const Args& a) {
  HWND list = Target(a);
  long row = 0;
  if (!list || !ParseInt(a[2], &row)) return 1;
  UINT bits = LVIS_SELECTED | LVIS_FOCUSED;
  return SetRowState(list, row, bits, bits) ? 0 : 1;
}

// WINDOW CONTROL ROW 0|1: unchecks or checks a list-view row.
int CmdCheckRow(const Args& a) {
  HWND list = Target(a);
  long row = 0, on = 0;
  if (!list || !ParseInt(a[2], &row) || !ParseInt(a[3], &on)) return 1;
  return SetRowState(list, row, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK) ? 0 : 1;
}

// WINDOW [CONTROL]: the text of a tree view's selected item.
int CmdTreeSelected(const Args& a) {
  HWND tree = Target(a);
  if (!tree) return 1;
  RemoteMemory mem(tree, kTreeSelectionBytes);
  if (!mem.ok()) return 1;
  std::printf("%s\n", TreeSelection(tree, mem).c_str());
  return 0;
}

// WINDOW PATH: makes PATH the selection of a shell folder picker. The dialog
// may still make its own first selection after it shows, so ask again until
// its tree shows the folder selected.
int CmdBrowseSelect(const Args& a) {
  HWND picker = FindWindowArg(a[0]);
  if (!picker) return 1;
  HWND tree = FindWindowExA(picker, nullptr, "SysTreeView32", nullptr);
  std::string name = a[1].substr(a[1].find_last_of('\\') + 1);
  RemoteMemory mem(picker, a[1].size() + 1 + kTreeSelectionBytes);
  size_t itemAt = a[1].size() + 1;
  if (!tree || !mem.ok() || !mem.Write(a[1].c_str(), a[1].size() + 1)) return 1;
  // In a new prefix, on a busy machine, the shell can take seconds to fill
  // the tree down to the folder: asked again until the driver's time limit.
  // A path whose ancestors changed since the tree listed them (a file made in
  // one) is never found: Wine's picker compares their modification times.
  DWORD start = GetTickCount();
  do {
    SendTimeout(picker, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(mem.at()));
    if (wintest::WaitUntil([&] { return TreeSelection(tree, mem, itemAt) == name; }, 1000))
      return 0;
  } while (GetTickCount() - start < g_timeout);
  Fail("the picker did not select \"%s\" (did a folder above it change while the picker was open?)",
       a[1]);
  return 1;
}

}  // namespace windriver
