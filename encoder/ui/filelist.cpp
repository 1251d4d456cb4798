/*
 * Keeps the videos to convert in the list view control itself: there is no second copy of the
 * paths or the check marks, and each method asks or changes the control. Attach must therefore
 * come before the others. A row is known only by its index, which shifts when a row above it is
 * deleted. The open dialog at the end stands apart and only returns paths, for its caller to add.
 */
#include "encoder/ui/filelist.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cwchar>
#include <iterator>

#include "encoder/ui/previewfit.h"

void FileList::Attach(HWND list, const std::wstring& column) {
  m_hList = list;
  LVCOLUMNW header{};
  header.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  header.fmt = LVCFMT_LEFT;
  header.cx = 320;
  header.pszText = const_cast<wchar_t*>(column.c_str());
  ListView_InsertColumn(m_hList, 0, &header);
  ListView_SetExtendedListViewStyle(m_hList, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
}

// Inserting at the current count appends: with three rows the new one gets index 3. The check mark
// can only be set once the row exists, so a failed insertion ends here.
void FileList::Add(const std::wstring& path) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = ListView_GetItemCount(m_hList);
  item.pszText = const_cast<wchar_t*>(path.c_str());
  int index = ListView_InsertItem(m_hList, &item);
  if (index < 0) return;
  ListView_SetItemState(m_hList, index, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetCheckState(m_hList, index, TRUE);
}

void FileList::AddDropped(HDROP drop) {
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    wchar_t path[MAX_PATH + 1] = {};
    if (::DragQueryFileW(drop, i, path, MAX_PATH + 1) == 0) continue;
    if (IsAcceptedVideoPath(path)) Add(path);
  }
  ::DragFinish(drop);
}

int FileList::Count() const { return ListView_GetItemCount(m_hList); }

std::wstring FileList::PathAt(int index) const {
  // Zeroed, so a row that does not exist gives an empty string; text beyond 1039 characters is
  // cut.
  wchar_t buf[MAX_PATH * 4] = {};
  ListView_GetItemText(m_hList, index, 0, buf, static_cast<int>(std::size(buf)));
  return buf;
}

bool FileList::IsChecked(int index) const { return ListView_GetCheckState(m_hList, index) != 0; }

void FileList::SetChecked(int index, bool checked) {
  ListView_SetCheckState(m_hList, index, checked ? TRUE : FALSE);
}

// Starting from -1 includes row 0 in the search.
int FileList::Selected() const { return ListView_GetNextItem(m_hList, -1, LVNI_SELECTED); }

void FileList::DeleteSelected() {
  int selected = Selected();
  if (selected >= 0) ListView_DeleteItem(m_hList, selected);
}

void FileList::Clear() { ListView_DeleteAllItems(m_hList); }

void FileList::Enable(bool enable) { ::EnableWindow(m_hList, enable ? TRUE : FALSE); }

std::vector<std::wstring> ChooseVideoFiles(HWND owner) {
  // Room for a real multi-selection: a dozen long names overflow the
  // customary 260 characters, and the dialog then returns nothing.
  std::vector<wchar_t> buffer(64 * 1024, L'\0');
  // Pairs of label and pattern, each ended by a null; the literal's own terminator supplies the
  // second null that closes the list.
  static const wchar_t kFilter[] =
      L"Movie Files(*.avi,*.asf,*.wmv,*.mpg,*.mpx,*.tp,*.ts,*.mkv)\0"
      L"*.avi;*.asf;*.wmv;*.mpg;*.mp*;*.ts;*.tp;*.mkv\0"
      L"All Files(*.*)\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  // OFN_EXPLORER separates several names by nulls, which the parsing below relies on;
  // OFN_NOCHANGEDIR keeps the current directory as it was.
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
              OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (!::GetOpenFileNameW(&ofn)) return {};
  // One file: its full path. Several: the folder, then their names.
  const wchar_t* p = buffer.data();
  std::wstring first = p;
  p += first.size() + 1;
  // A second null right after the first string means one file. For a.avi and b.avi in C:\v the
  // buffer holds "C:\v", "a.avi", "b.avi" and an empty string, and each name is joined to the
  // folder.
  if (*p == L'\0') return {first};
  std::vector<std::wstring> paths;
  for (; *p; p += std::wcslen(p) + 1) paths.push_back(JoinFolder(first, p));
  return paths;
}
