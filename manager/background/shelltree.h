// A tree view of the shell's folder hierarchy below the desktop, filled
// lazily as branches are opened. It has no message handlers of its own: the
// owner calls its steps from its notification handlers.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <string>

#include "fw/control.h"
#include "manager/background/shellpidl.h"

class CShellTree : public fw::Control {
 public:
  // Attaches the system image list of small icons as the tree's images. While
  // the list is still being built, the items show no icons and `readyMessage`
  // is posted to the tree's owner when it is built: call this again then.
  void EnableImages(UINT readyMessage);
  // Rebuilds the whole tree from the desktop, then expands and selects the
  // first top-level folder (the owner's notification handlers run meanwhile).
  void PopulateTree();

  // TVN_ITEMEXPANDING: fills the item's children once; allows the expansion.
  void OnFolderExpanding(NMHDR* hdr, LRESULT* result);
  // TVN_SELCHANGED: true and the path when the new item is a file-system folder.
  bool OnFolderSelected(NMHDR* hdr, LRESULT* result, std::string* path);
  // TVN_DELETEITEM: frees the item's record.
  void OnDeleteShellItem(NMHDR* hdr, LRESULT* result);
  // TVN_GETDISPINFO: an item's icons, asked of the shell the first time the
  // tree draws the item (most items of a big folder are never drawn).
  void OnGetDispInfo(NMHDR* hdr);

 private:
  // One record per tree item, in memory from the shell's task allocator.
  struct ShellItemData {
    ComRef<IShellFolder> parentFolder;  // the folder that contains the item
    UniquePidl relative;                // relative to parentFolder
    UniquePidl absolute;                // from the desktop
  };
  static ShellItemData* NewItemData();
  static void FreeItemData(ShellItemData* data);
  static int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM);

  void FillTreeView(IShellFolder* folder, LPCITEMIDLIST folderPidl, HTREEITEM parent);
  void SortChildren(HTREEITEM parent);
  // Fills a never-opened item's children from its own folder.
  void FillChildren(HTREEITEM item, const ShellItemData& data);
  ShellItemData* ItemData(HTREEITEM item) const;
};
