/*
 * Fills a tree view with shell folders one level at a time, keeping a heap record for each item
 * whose pointer travels in the item's lParam. PopulateTree builds the top level. After that,
 * expanding or selecting an item binds to its folder, inserts the children through FillTreeView
 * and sorts them. The control's TVIS_EXPANDEDONCE bit tells both paths whether a level was already
 * filled. Records are released when the tree reports an item's deletion, so the owner must forward
 * that notification.
 */
#include "manager/background/shelltree.h"

#include <new>

#include "manager/background/systemimages.h"

namespace {
// The item's state bits and child marker.
TVITEMA QueryItem(HWND tree, HTREEITEM item) {
  TVITEMA tvi{};
  tvi.mask = TVIF_HANDLE | TVIF_STATE | TVIF_CHILDREN | TVIF_PARAM;
  tvi.hItem = item;
  tvi.stateMask = TVIS_EXPANDEDONCE;
  TreeView_GetItem(tree, &tvi);
  return tvi;
}
}  // namespace

// Raw task memory plus placement new: the record holds smart pointers, so FreeItemData has to run
// the destructor by hand before it returns the block. Plain delete or a bare CoTaskMemFree would
// not match. Null when memory runs out.
CShellTree::ShellItemData* CShellTree::NewItemData() {
  void* memory = ::CoTaskMemAlloc(sizeof(ShellItemData));
  return memory ? new (memory) ShellItemData() : nullptr;
}

void CShellTree::FreeItemData(ShellItemData* data) {
  if (!data) return;
  data->~ShellItemData();
  ::CoTaskMemFree(data);
}

CShellTree::ShellItemData* CShellTree::ItemData(HTREEITEM item) const {
  if (!item) return nullptr;
  return reinterpret_cast<ShellItemData*>(QueryItem(m_hWnd, item).lParam);
}

void CShellTree::EnableImages(UINT readyMessage) {
  if (HIMAGELIST images = systemimages::Get(::GetParent(m_hWnd), readyMessage))
    TreeView_SetImageList(m_hWnd, images, TVSIL_NORMAL);
}

void CShellTree::PopulateTree() {
  ComRef<IShellFolder> desktop;
  if (FAILED(::SHGetDesktopFolder(desktop.put()))) return;
  // Each removed item raises TVN_DELETEITEM, through which OnDeleteShellItem frees the old
  // records.
  TreeView_DeleteAllItems(m_hWnd);
  FillTreeView(desktop.get(), nullptr, TVI_ROOT);
  // The records hold their own references to the desktop folder, so the sort below can still call
  // it.
  desktop.reset();
  SortChildren(TVI_ROOT);
  if (HTREEITEM first = TreeView_GetRoot(m_hWnd)) {
    TreeView_Expand(m_hWnd, first, TVE_EXPAND);
    TreeView_SelectItem(m_hWnd, first);
  }
}

// Inserts the subfolders of `folder` in enumeration order; callers sort afterwards. `folderPidl`
// is the folder's list from the desktop, null for the desktop itself. A failure part way ends the
// loop and keeps the items inserted so far.
void CShellTree::FillTreeView(IShellFolder* folder, LPCITEMIDLIST folderPidl, HTREEITEM parent) {
  ComRef<IEnumIDList> items;
  HWND owner = ::GetParent(m_hWnd);
  if (folder->EnumObjects(owner, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items.put()) != S_OK ||
      !items)
    return;
  HTREEITEM previous = TVI_FIRST;
  for (;;) {
    UniquePidl relative;
    ULONG fetched = 0;
    if (items->Next(1, relative.put(), &fetched) != S_OK || !fetched) break;
    LPCITEMIDLIST one = relative.get();
    // In and out: the bits set here are the ones asked about, and the call leaves those that hold.
    // Non-folders are then skipped.
    ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
    if (FAILED(folder->GetAttributesOf(1, &one, &attributes)) || !(attributes & SFGAO_FOLDER))
      continue;

    std::string name;
    if (!CShellPidl::GetName(folder, one, SHGDN_NORMAL, &name)) break;
    ShellItemData* data = NewItemData();
    if (!data) break;
    data->parentFolder = ComRef<IShellFolder>::AddRef(folder);
    data->relative.reset(CShellPidl::CopyItemID(one));
    data->absolute.reset(CShellPidl::ConcatPidls(folderPidl, one));
    if (!data->relative || !data->absolute) {
      // Until the insertion succeeds the tree knows nothing of the record, so no delete
      // notification would free it.
      FreeItemData(data);
      break;
    }

    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = previous;
    TVITEMA& tvi = insert.item;
    tvi.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    tvi.pszText = const_cast<char*>(name.c_str());
    tvi.iImage = I_IMAGECALLBACK;  // OnGetDispInfo
    tvi.iSelectedImage = I_IMAGECALLBACK;
    tvi.lParam = reinterpret_cast<LPARAM>(data);
    // Gives the item an expand button before any child exists; the children come when it is opened
    // or selected.
    if (attributes & SFGAO_HASSUBFOLDER) {
      tvi.mask |= TVIF_CHILDREN;
      tvi.cChildren = 1;
    }
    HTREEITEM inserted = TreeView_InsertItem(m_hWnd, &insert);
    if (!inserted) {
      FreeItemData(data);
      break;
    }
    previous = inserted;
  }
}

void CShellTree::OnGetDispInfo(NMHDR* hdr) {
  // The A and W forms differ only in the text pointer's type.
  TVITEMA& item = reinterpret_cast<NMTVDISPINFOA*>(hdr)->item;
  auto* data = reinterpret_cast<ShellItemData*>(item.lParam);
  // Before the system list is attached the shell would make this thread wait
  // for its build; the tree asks again when the list comes (nothing is stored).
  if (!data || !TreeView_GetImageList(m_hWnd, TVSIL_NORMAL)) return;
  // An icon the shell does not give is none, not asked for again.
  auto icon = [&](UINT flags) {
    int index = CShellPidl::GetIcon(data->absolute.get(), SHGFI_SMALLICON | flags);
    return index < 0 ? I_IMAGENONE : index;
  };
  if (item.mask & TVIF_IMAGE) item.iImage = icon(0);
  if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = icon(SHGFI_OPENICON);
  // Makes the tree store the icons just set, so it does not ask for this item again.
  item.mask |= TVIF_DI_SETITEM;
}

int CALLBACK CShellTree::CompareItems(LPARAM a, LPARAM b, LPARAM) {
  auto* first = reinterpret_cast<ShellItemData*>(a);
  auto* second = reinterpret_cast<ShellItemData*>(b);
  if (!first || !second) return 0;
  HRESULT hr = first->parentFolder->CompareIDs(0, first->relative.get(), second->relative.get());
  if (FAILED(hr)) return 0;
  // The order sits in the low 16 bits as a signed number: 0xFFFF read as a short is -1, "first
  // before second". Without the cast it would be 65535 and sort the wrong way.
  return static_cast<short>(HRESULT_CODE(hr));
}

void CShellTree::SortChildren(HTREEITEM parent) {
  TVSORTCB sort{};
  sort.hParent = parent;
  sort.lpfnCompare = CompareItems;
  TreeView_SortChildrenCB(m_hWnd, &sort, 0);
}

void CShellTree::FillChildren(HTREEITEM item, const ShellItemData& data) {
  ComRef<IShellFolder> own;
  if (FAILED(data.parentFolder->BindToObject(data.relative.get(), nullptr, IID_IShellFolder,
                                             own.put_void())) ||
      !own)
    return;
  FillTreeView(own.get(), data.absolute.get(), item);
  SortChildren(item);
}

void CShellTree::OnFolderExpanding(NMHDR* hdr, LRESULT* result) {
  if (result) *result = 0;
  auto* tv = reinterpret_cast<NMTREEVIEWA*>(hdr);
  HTREEITEM item = tv->itemNew.hItem;
  TVITEMA state = QueryItem(m_hWnd, item);
  // The control sets this bit on the first expansion and OnFolderSelected sets it after filling.
  // Filling again would insert every child twice.
  if (state.state & TVIS_EXPANDEDONCE) return;
  if (auto* data = reinterpret_cast<ShellItemData*>(state.lParam)) FillChildren(item, *data);
}

bool CShellTree::OnFolderSelected(NMHDR* /*hdr*/, LRESULT* result, std::string* path) {
  if (result) *result = 0;
  HTREEITEM item = TreeView_GetSelection(m_hWnd);
  if (!item) return false;
  TVITEMA state = QueryItem(m_hWnd, item);
  auto* data = reinterpret_cast<ShellItemData*>(state.lParam);
  if (!data) return false;
  ComRef<IShellFolder> own;
  if (FAILED(data->parentFolder->BindToObject(data->relative.get(), nullptr, IID_IShellFolder,
                                              own.put_void())))
    return false;

  bool found = false;
  LPCITEMIDLIST one = data->relative.get();
  ULONG attributes = SFGAO_FILESYSTEM;
  char text[MAX_PATH] = {};
  if (SUCCEEDED(data->parentFolder->GetAttributesOf(1, &one, &attributes)) &&
      (attributes & SFGAO_FILESYSTEM) && ::SHGetPathFromIDListA(data->absolute.get(), text)) {
    if (path) *path = text;
    found = true;
  }
  // Selecting a folder fills it too, without expanding it.
  if (state.cChildren && !(state.state & TVIS_EXPANDEDONCE)) {
    FillTreeView(own.get(), data->absolute.get(), item);
    SortChildren(item);
    // Set by hand because no expansion took place; otherwise OnFolderExpanding would add the same
    // children again.
    TreeView_SetItemState(m_hWnd, item, TVIS_EXPANDEDONCE, TVIS_EXPANDEDONCE);
  }
  return found;
}

void CShellTree::OnDeleteShellItem(NMHDR* hdr, LRESULT* result) {
  if (result) *result = 0;
  auto* tv = reinterpret_cast<NMTREEVIEWA*>(hdr);
  FreeItemData(reinterpret_cast<ShellItemData*>(tv->itemOld.lParam));
}
