/*
 * Runs the shell's folder dialog and adapts it through its callback. XBrowseForFolder gathers the
 * caller's wishes in a BrowseContext on its stack, which the callback reads while the modal call
 * lasts. On initialization the callback sets the selection and title and lays the controls out
 * anew; on later selection changes it disables OK for items that BrowseItemIsUsableFolder refuses.
 * The chosen item is turned into a path only after the dialog closes.
 */
#include "manager/background/xbrowseforfolder.h"

#include "manager/background/shellpidl.h"

namespace {

constexpr int kInitialChars = 520;
// Characters kept, without the terminator; the copy calls therefore pass one more, 519, which fits
// the 520 of the array.
constexpr int kInitialUsed = 518;
constexpr int kMargin = 10;

struct BrowseContext {
  char initial[kInitialChars] = {};
  LPCSTR caption = nullptr;
  bool editBox = false;
  bool newStyle = false;
};

RECT ChildRect(HWND dlg, HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Place(HWND wnd, int left, int top, int right, int bottom) {
  ::SetWindowPos(wnd, nullptr, left, top, right - left, bottom - top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Grows the dialog and places Cancel, OK, the edit field and the tree.
void Relayout(HWND dlg, const BrowseContext& ctx) {
  HWND tree = ::FindWindowExA(dlg, nullptr, "SysTreeView32", nullptr);
  if (!tree)
    tree = ::FindWindowExA(dlg, nullptr, "SHBrowseForFolder ShellNameSpace Control", nullptr);
  if (!tree) return;

  HWND edit = ::FindWindowExA(dlg, nullptr, "Edit", nullptr);
  int editHeight = 0;
  if (edit && ctx.editBox) {
    RECT r = ChildRect(dlg, edit);
    editHeight = r.bottom - r.top;
  } else if (edit) {
    ::SetWindowPos(edit, nullptr, 20000, 20000, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(edit, SW_HIDE);
    // From here on a hidden field counts as absent: the dialog grows by the smaller amount and the
    // tree starts at the top margin.
    edit = nullptr;
  }

  RECT wr{};
  ::GetWindowRect(dlg, &wr);
  int grow = edit ? editHeight + 35 : 30;
  ::SetWindowPos(dlg, nullptr, 0, 0, wr.right - wr.left + 40, wr.bottom - wr.top + grow,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  RECT client{};
  ::GetClientRect(dlg, &client);
  int hMargin = ctx.newStyle ? ::GetSystemMetrics(SM_CXVSCROLL) : kMargin;
  int cw = client.right, ch = client.bottom;

  HWND cancel = ::GetDlgItem(dlg, IDCANCEL);
  HWND ok = ::GetDlgItem(dlg, IDOK);
  int okTop = ch - kMargin;
  // Cancel goes to the bottom right corner and OK to its left with Cancel's size. In a client area
  // of 400 x 350 with a 10 pixel margin and a 75 x 23 button, Cancel spans 315 to 390, OK 230 to
  // 305, both from 317 to 340, and the tree ends at 307.
  if (cancel) {
    RECT r = ChildRect(dlg, cancel);
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT c{cw - hMargin - w, ch - kMargin - h, cw - hMargin, ch - kMargin};
    Place(cancel, c.left, c.top, c.right, c.bottom);
    okTop = c.top;
    if (ok) Place(ok, c.left - kMargin - w, c.top, c.left - kMargin, c.bottom);
  } else if (ok) {
    okTop = ChildRect(dlg, ok).top;
  }

  int treeTop = kMargin;
  if (edit) {
    Place(edit, hMargin, kMargin, cw - hMargin, kMargin + editHeight);
    // A field 20 high spans 10 to 30, so the tree starts at 35.
    treeTop = kMargin + editHeight + 5;
  }
  Place(tree, hMargin, treeTop, cw - hMargin, okTop - kMargin);
}

int CALLBACK BrowseCallback(HWND dlg, UINT msg, LPARAM lp, LPARAM data) {
  auto* ctx = reinterpret_cast<BrowseContext*>(data);
  switch (msg) {
    case BFFM_INITIALIZED: {
      LONG_PTR style = ::GetWindowLongPtrA(dlg, GWL_STYLE);
      ::SetWindowLongPtrA(dlg, GWL_STYLE, style & ~static_cast<LONG_PTR>(DS_CONTEXTHELP));
      // The help button depends on frame styles, which Windows caches; the SWP_FRAMECHANGED call
      // below makes the change take effect.
      LONG_PTR exStyle = ::GetWindowLongPtrA(dlg, GWL_EXSTYLE);
      ::SetWindowLongPtrA(dlg, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
      ::SetWindowPos(dlg, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      if (ctx->initial[0])
        ::SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(ctx->initial));
      if (ctx->caption && ctx->caption[0]) ::SetWindowTextA(dlg, ctx->caption);
      Relayout(dlg, *ctx);
      break;
    }
    case BFFM_SELCHANGED:
      // Only ever disables OK; enabling it for other items is left to the dialog.
      if (!BrowseItemIsUsableFolder(reinterpret_cast<LPCITEMIDLIST>(lp)))
        ::SendMessageA(dlg, BFFM_ENABLEOK, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

// COM for the shell dialog on this thread, for the call's duration.
class ComScope {
 public:
  // S_FALSE, COM already initialized on this thread, also counts as success and needs its matching
  // CoUninitialize. A failure, such as a different threading model, must not be balanced.
  ComScope() : m_ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (m_ok) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool m_ok;
};

}  // namespace

bool BrowseItemIsUsableFolder(LPCITEMIDLIST absolutePidl) {
  if (!absolutePidl) return false;
  char path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListA(absolutePidl, path) || !path[0]) return false;
  if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return false;
  SHFILEINFOA info{};
  // With SHGFI_ATTR_SPECIFIED this field is also input: only the link attribute is asked for,
  // which spares the shell working out the rest.
  info.dwAttributes = SFGAO_LINK;
  if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(absolutePidl), 0, &info, sizeof info,
                       SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) &&
      (info.dwAttributes & SFGAO_LINK))
    return false;
  return true;
}

BOOL XBrowseForFolder(HWND owner, LPCSTR initialFolder, int rootFolder, LPCSTR caption,
                      LPSTR buffer, DWORD bufferSize, BOOL editBox) {
  // A refused buffer is not written to; after this check it is emptied first, so each later
  // failure leaves an empty string.
  if (!buffer || bufferSize < MAX_PATH) return 0;
  buffer[0] = '\0';
  // Declared before the ID lists, so it is destroyed after they are freed.
  ComScope com;

  UniquePidl root;
  if (rootFolder != -1) {
    // Without a root list the dialog starts from the desktop.
    if (FAILED(::SHGetSpecialFolderLocation(owner, rootFolder, root.put()))) root.reset();
  }

  BrowseContext ctx;
  ctx.caption = caption;
  ctx.editBox = editBox != FALSE;
  if (initialFolder) {
    // Values below 65536 are no string pointers but folder ids packed into one.
    if (IS_INTRESOURCE(initialFolder)) {
      int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(initialFolder));
      char path[MAX_PATH] = {};
      if (::SHGetSpecialFolderPathA(owner, path, id, FALSE))
        ::lstrcpynA(ctx.initial, path, kInitialUsed + 1);
    } else {
      ::lstrcpynA(ctx.initial, initialFolder, kInitialUsed + 1);
    }
  }
  // The current directory is the fallback only when the caller gave neither a usable start nor a
  // root.
  if (!ctx.initial[0] && !root) {
    DWORD n = ::GetCurrentDirectoryA(kInitialUsed + 1, ctx.initial);
    // On success the result is the length without terminator, at most 518; a larger value is the
    // size that would have been needed, and the text is not usable.
    if (n == 0 || n > kInitialUsed) ctx.initial[0] = '\0';
  }

  char displayName[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pidlRoot = root.get();
  bi.pszDisplayName = displayName;
  bi.lpszTitle = nullptr;
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON | (editBox ? BIF_EDITBOX : 0);
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&ctx);
  ctx.newStyle = (bi.ulFlags & BIF_NEWDIALOGSTYLE) != 0;

  UniquePidl chosen(::SHBrowseForFolderA(&bi));
  if (!chosen) return 0;
  char path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListA(chosen.get(), path) || !path[0]) return 0;
  ::lstrcpynA(buffer, path, static_cast<int>(bufferSize));
  return 1;
}
