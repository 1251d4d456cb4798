/*
 * Drives the page from a folder selection to saved files. A tree selection stores the folder and
 * posts WM_FILL_IMAGE_LIST, whose handler fills the list; each list item owns a heap record with
 * the path and format that preview and save read back. Clicking an item previews it, and the save
 * button converts the checked items one after the other on the window's own thread. Layout is
 * recorded once at initialisation, and each later WM_SIZE computes positions from that record.
 */
#include "manager/background/dlgbackgroundimage.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <windowsx.h>

#include <FreeImage.h>

#include <cstring>
#include <new>

#include "fw/handles.h"
#include "fw/menu.h"
#include "fw/resources.h"
#include "fw/trace.h"
#include "manager/background/xbrowseforfolder.h"
#include "manager/res/resource.h"
#include "manager/shell/showmessage.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr int kPickerChars = 520;
// Size passed to XBrowseForFolder, two below the buffer's kPickerChars; keep it the smaller of the
// two.
constexpr int kPickerOffered = 518;

// `folder` + "\" + `name`, without doubling the separator after a drive root.
std::string JoinPath(const std::string& folder, const char* name) {
  // "C:\" and "a.png" give "C:\a.png", "C:\pics" gives "C:\pics\a.png", and an empty folder gives
  // "\a.png".
  std::string path = folder;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + name;
}

// The text goes through "%s" so that a percent sign in a string resource is not read as a format.
void ShowString(UINT type, UINT id) { ShowMessage(type, "%s", fw::LoadStr(id).c_str()); }

}  // namespace

CDlgBackgroundImage::CDlgBackgroundImage(HWND parent) : CDialogVTM(parent) {}

CDlgBackgroundImage::~CDlgBackgroundImage() {
  // Destroy the window while this object is whole: the tree's item records
  // are freed through its delete notifications, which come here.
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

UINT CDlgBackgroundImage::PageTemplate() const { return IDD_BACKGROUND_IMAGE; }

BOOL CDlgBackgroundImage::OnInitDialog() {
  CDialogVTM::OnInitDialog();
  AttachItem(IDC_IMAGE_LIST, m_list);
  AttachItem(IDC_PREVIEW, m_preview);
  AttachItem(IDC_SAVE_PC, m_btnSave);
  AttachItem(IDC_SAVE_PROGRESS, m_progress);

  AttachItem(IDC_FOLDER_TREE, m_tree);
  // Called again with the same message when WM_SYSTEM_IMAGES_READY arrives, so the tree may be
  // filled before its icons exist.
  m_tree.EnableImages(WM_SYSTEM_IMAGES_READY);
  m_tree.PopulateTree();

  HWND list = m_list.GetSafeHwnd();
  ListView_SetExtendedListViewStyleEx(list, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  RECT client{};
  ::GetClientRect(list, &client);
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  // One untitled column as wide as the list is now; ApplyLayout keeps the list's width, so the
  // column is not resized later.
  column.cx = client.right - client.left;
  column.pszText = const_cast<char*>("");
  ListView_InsertColumn(list, 0, &column);

  // The pictures carry the label; the template's text would be squeezed
  // beside them, cut by the button's edge.
  m_btnSave.SetText("");
  m_btnSave.LoadImagePair(IDB_SAVE_PC_IN, kMagenta, IDB_SAVE_PC_OUT, kMagenta);
  m_btnSave.FitToImage();
  m_btnSave.SetFlatBorder(false);
  m_btnSave.SetFlatFocusRect(false);

  m_progress.SetRange(0, 100);
  m_progress.SetStep(1);
  m_progress.SetPos(0);

  // Must follow FitToImage: the recorded rectangle of the save button has to be the size of its
  // picture, not that of the template.
  RecordLayout();
  RECT page{};
  ::GetClientRect(m_hWnd, &page);
  ApplyLayout(page.right, page.bottom);
  return TRUE;
}

bool CDlgBackgroundImage::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_FILL_IMAGE_LIST:
      FillImageList();
      result = 0;
      return true;
    case WM_SYSTEM_IMAGES_READY:
      m_tree.EnableImages(WM_SYSTEM_IMAGES_READY);
      result = 0;
      return true;
    case WM_SIZE:
      // Sizes that arrive before RecordLayout has run would be applied to an empty m_layout.
      // RefinePreview comes second because it measures the preview area that ApplyLayout has just
      // set.
      if (m_layoutRecorded) {
        ApplyLayout(LOWORD(lp), HIWORD(lp));
        RefinePreview();
      }
      break;
    case WM_ERASEBKGND:
      // EraseBackground only narrows the clip region of this DC and returns false, so the base
      // class then erases what is left.
      if (EraseBackground(reinterpret_cast<HDC>(wp))) {
        result = TRUE;
        return true;
      }
      break;
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, m_bBusy ? IDC_WAIT : IDC_ARROW));
      result = TRUE;
      return true;
    case WM_DESTROY:
      CDialogVTM::OnMessage(msg, wp, lp, result);
      // A parent receives WM_DESTROY while its child windows still exist, so the tree can still
      // send a delete notification for each item and the list can still hand back its records. The
      // base class has already had the message, hence the plain false below.
      TreeView_DeleteAllItems(m_tree.GetSafeHwnd());
      ClearImageList();
      return false;
    default:
      break;
  }
  return CDialogVTM::OnMessage(msg, wp, lp, result);
}

bool CDlgBackgroundImage::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_SAVE_PC && code == BN_CLICKED) {
    OnBnClickedSave();
    return true;
  }
  return CDialogVTM::OnCommand(id, code, ctl);
}

bool CDlgBackgroundImage::OnNotify(NMHDR* hdr, LRESULT& result) {
  if (hdr->idFrom == IDC_FOLDER_TREE) {
    switch (hdr->code) {
      case TVN_ITEMEXPANDINGA:
      case TVN_ITEMEXPANDINGW:
        m_tree.OnFolderExpanding(hdr, &result);
        return true;
      case TVN_SELCHANGEDA:
      case TVN_SELCHANGEDW: {
        std::string path;
        // False leaves m_strCurDir and the list as they are, as happens for a virtual folder such
        // as My Computer.
        if (m_tree.OnFolderSelected(hdr, &result, &path)) {
          // The fill is posted, not called, so the tree finishes its selection change first.
          // FillImageList reads m_strCurDir when it runs; after two quick selections both fills
          // list the newer folder.
          m_strCurDir = path;
          ::PostMessage(m_hWnd, WM_FILL_IMAGE_LIST, 0, 0);
        }
        return true;
      }
      case TVN_DELETEITEMA:
      case TVN_DELETEITEMW:
        m_tree.OnDeleteShellItem(hdr, &result);
        return true;
      case TVN_GETDISPINFOA:
      case TVN_GETDISPINFOW:
        m_tree.OnGetDispInfo(hdr);
        result = 0;
        return true;
      case NM_RCLICK:
        result = 0;
        return true;
      default:
        break;
    }
  } else if (hdr->idFrom == IDC_IMAGE_LIST) {
    if (hdr->code == LVN_ITEMCHANGED) {
      OnListItemChanged(*reinterpret_cast<NMLISTVIEW*>(hdr));
      result = 0;
      return true;
    }
    if (hdr->code == NM_RCLICK) {
      OnListRightClick();
      result = 0;
      return true;
    }
  }
  return CDialogVTM::OnNotify(hdr, result);
}

// --- the picture list --------------------------------------------------------

void CDlgBackgroundImage::FillImageList() {
  // A visible list view redraws on every insert (under Wine tens of
  // milliseconds each): empty and fill it with drawing off, paint it once.
  HWND list = m_list.GetSafeHwnd();
  ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
  // Frees the old records before new ones are inserted. The preview and its flag are reset too, so
  // RefinePreview cannot bring back a picture from the previous folder.
  ClearImageList();
  m_progress.SetPos(0);
  m_preview.ClearPixelData();
  m_previewShown = false;

  int count = 0;
  WIN32_FIND_DATAA found{};
  fw::UniqueFind search(::FindFirstFileA(JoinPath(m_strCurDir, "*.*").c_str(), &found));
  if (search) {
    auto insert = [this](int format, const char* name, const char* path) {
      InsertImageItem(format, name, path);
    };
    do {
      // In a do-while loop, continue jumps to the condition, so a skipped entry still advances the
      // search.
      if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
        continue;
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
      std::string path = JoinPath(m_strCurDir, found.cFileName);
      // The return value is what counts towards kMaxListedPictures, so files that add nothing do
      // not use up the limit: a folder of 600 pictures stops at 500.
      count += AddImageFile(found.cFileName, path.c_str(), insert);
    } while (count < kMaxListedPictures && ::FindNextFileA(search.get(), &found));
  }
  // Drawing back on makes the list lay out its scroll bars and paint them
  // at once (under Wine some 20 ms): done while it is hidden, only the
  // invalidation is left, and the list paints once when shown again.
  const bool focused = ::GetFocus() == list;
  ::ShowWindow(list, SW_HIDE);
  ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
  ::ShowWindow(list, SW_SHOWNA);
  // Hiding the list can take the keyboard focus away from it; give it back if it was there.
  if (focused) ::SetFocus(list);
  ::InvalidateRect(list, nullptr, TRUE);
  fw::Trace("SEL DIR = %s (%d)\n", m_strCurDir.c_str(), count);
}

// Appends one item and hands its record to the list through lParam. From then on the record lives
// until ClearImageList; if the insertion fails, it is deleted here. A path too long for the record
// is cut and still terminated.
void CDlgBackgroundImage::InsertImageItem(int format, const char* name, const char* path) {
  if (format == FIF_UNKNOWN) return;
  auto* data = new (std::nothrow) ImageItemData{};
  if (!data) return;
  data->format = format;
  ::lstrcpynA(data->path, path, kImagePathChars);
  HWND list = m_list.GetSafeHwnd();
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<char*>(name);
  item.lParam = reinterpret_cast<LPARAM>(data);
  if (ListView_InsertItem(list, &item) < 0) delete data;
}

// Gives the record that the list owns, or null when the index has no item. The pointer is valid
// only until the next ClearImageList.
ImageItemData* CDlgBackgroundImage::ItemData(int index) const {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!ListView_GetItem(m_list.GetSafeHwnd(), &item)) return nullptr;
  return reinterpret_cast<ImageItemData*>(item.lParam);
}

void CDlgBackgroundImage::ClearImageList() {
  HWND list = m_list.GetSafeHwnd();
  if (!list) return;
  int count = ListView_GetItemCount(list);
  // The records go first, because once the items are deleted their pointers can no longer be read
  // back.
  for (int i = 0; i < count; ++i) delete ItemData(i);
  ListView_DeleteAllItems(list);
}

int CDlgBackgroundImage::CountChecked() const {
  HWND list = m_list.GetSafeHwnd();
  int count = ListView_GetItemCount(list), checked = 0;
  for (int i = 0; i < count; ++i) checked += ListView_GetCheckState(list, i) ? 1 : 0;
  return checked;
}

void CDlgBackgroundImage::OnSelectAll() {
  HWND list = m_list.GetSafeHwnd();
  // Decided once before the loop, since the loop itself changes the count. With 1 of 4 checked,
  // all become unchecked; the next call checks all 4.
  BOOL check = CountChecked() == 0;
  int count = ListView_GetItemCount(list);
  for (int i = 0; i < count; ++i) ListView_SetCheckState(list, i, check);
}

void CDlgBackgroundImage::OnListItemChanged(const NMLISTVIEW& nm) {
  if (!(nm.uChanged & LVIF_STATE)) return;
  constexpr UINT kSelFocus = LVIS_SELECTED | LVIS_FOCUSED;
  UINT now = nm.uNewState & kSelFocus, before = nm.uOldState & kSelFocus;
  // Preview only when the item has just become both selected and focused, either at once (before
  // is 0) or with the focus following the selection. Ticking the check box changes only the state
  // image bits, which the mask removes: on the current item, now and before are then equal and
  // nothing is loaded.
  if (now == kSelFocus && (before == 0 || before == LVIS_SELECTED))
    PreviewImage(ItemData(nm.iItem));
}

void CDlgBackgroundImage::OnListRightClick() {
  POINT at{};
  ::GetCursorPos(&at);
  fw::TrackPopupFromResource(IDR_MENU_SELECT, 0, m_hWnd, at, TPM_RIGHTALIGN | TPM_RIGHTBUTTON);
}

// --- preview and busy state --------------------------------------------------

void CDlgBackgroundImage::PreviewImage(const ImageItemData* item) {
  // The old picture goes before any check, so every failure leaves the preview empty beside the
  // message. A null item takes the same path as an unknown format.
  m_preview.ClearPixelData();
  m_previewShown = false;
  if (!item || item->format == FIF_UNKNOWN) {
    ShowString(MB_ICONEXCLAMATION, IDS_CANT_PREVIEW);
    return;
  }
  SetBusy(true);
  if (!LoadPreview(*item)) ShowString(MB_ICONEXCLAMATION, IDS_CANT_PREVIEW);
  SetBusy(false);
}

bool CDlgBackgroundImage::LoadPreview(const ImageItemData& item) {
  // The preview draws the picture at its own size, shrunk where it is larger
  // than the area: decoded no smaller than the area, it looks the same.
  RECT area{};
  ::GetClientRect(m_preview.GetSafeHwnd(), &area);
  DecodedPicture decoded;
  FreeImageBitmap dib =
      LoadPictureForSize(item.format, item.path, static_cast<uint32_t>(area.right),
                         static_cast<uint32_t>(area.bottom), &decoded);
  // Leaves before the preview is touched, so RefinePreview can fail and still keep the picture on
  // show.
  if (!dib) return false;
  BITMAPINFO* info = FreeImage_GetInfo(dib.get());
  // The pitch is the row length padded to 4 bytes: 101 pixels of 24 bits take 303 bytes, stored as
  // 304, so 10 rows make 3040. Width times pixel size would come out too small.
  size_t size = static_cast<size_t>(FreeImage_GetPitch(dib.get())) * FreeImage_GetHeight(dib.get());
  info->bmiHeader.biSizeImage = static_cast<DWORD>(size);
  m_preview.SetHeader(info);
  m_preview.SetTransparent(false, false);
  m_preview.SetPixelData(FreeImage_GetBits(dib.get()), size);
  // A copy, because the list's record may be deleted while RefinePreview still needs the path and
  // format.
  m_previewItem = item;
  m_previewDecoded = decoded;
  m_previewShown = true;
  return true;
}

void CDlgBackgroundImage::RefinePreview() {
  if (!m_previewShown || m_previewDecoded.scale == 1) return;
  RECT area{};
  ::GetClientRect(m_preview.GetSafeHwnd(), &area);
  // A scale is a divisor, so a smaller one means more detail. A 1600 x 1200 photo decoded at scale
  // 2 covers 800 x 600; an area 900 wide needs scale 1 and loads it again. A shrinking area keeps
  // the present picture.
  if (JpegScale(m_previewDecoded.width, m_previewDecoded.height, static_cast<uint32_t>(area.right),
                static_cast<uint32_t>(area.bottom)) >= m_previewDecoded.scale)
    return;
  SetBusy(true);
  // Scale 1 also makes later size changes return early instead of retrying the failed load each
  // time.
  if (!LoadPreview(m_previewItem)) m_previewDecoded.scale = 1;  // keep what is shown
  SetBusy(false);
}

void CDlgBackgroundImage::SetBusy(bool busy) {
  // Set before the message is sent, since the WM_SETCURSOR handler picks the cursor from it.
  // Sending the message changes the cursor at once, without waiting for the mouse to move.
  m_bBusy = busy;
  ::SendMessage(m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd),
                MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// --- step 2: save ------------------------------------------------------------

void CDlgBackgroundImage::OnBnClickedSave() {
  int checked = CountChecked();
  if (checked == 0) {
    ShowString(MB_ICONEXCLAMATION, IDS_SELECT_IMAGES);
    return;
  }
  char folder[kPickerChars] = {};
  // The picker opens at the card folder of the last save or, before the first one, at the listed
  // folder. Cancelling leaves m_strCardDir unchanged.
  const std::string& initial = m_strCardDir.empty() ? m_strCurDir : m_strCardDir;
  fw::tstring title = fw::LoadStr(IDS_SELECT_CARD);
  if (!XBrowseForFolder(m_hWnd, initial.c_str(), CSIDL_DESKTOP, title.c_str(), folder,
                        kPickerOffered))
    return;
  m_strCardDir = folder;
  std::string target = JoinPath(m_strCardDir, "BACKGROUND");
  WIN32_FIND_DATAA found{};
  // Without a trailing backslash, the search finds the entry BACKGROUND itself rather than its
  // contents.
  fw::UniqueFind exists(::FindFirstFileA(target.c_str(), &found));
  if (!exists) ::CreateDirectoryA(target.c_str(), nullptr);

  SetBusy(true);
  m_progress.SetRange(0, checked);
  m_progress.SetStep(1);
  m_progress.SetPos(0);
  HWND list = m_list.GetSafeHwnd();
  int count = ListView_GetItemCount(list), processed = 0, converted = 0;
  for (int i = 0; i < count; ++i) {
    if (!ListView_GetCheckState(list, i)) continue;
    converted += ConvertToEbj(target.c_str(), ItemData(i));
    // Counts each checked item whether or not it was converted, so the bar reaches its end at the
    // value of checked. This count also selects the closing message; converted goes only to the
    // trace.
    ++processed;
    m_progress.SetPos(processed);
  }
  SetBusy(false);
  fw::Trace("SAVE = %d of %d\n", converted, processed);
  ShowString(MB_ICONINFORMATION, processed < 2 ? IDS_SAVED_ONE : IDS_SAVED_MANY);
  // Runs after the message box closes, so the bar stays full while the message is open.
  m_progress.SetPos(0);
}

// --- layout ------------------------------------------------------------------

void CDlgBackgroundImage::RecordLayout() {
  // The tree is bounded by the list and the list by the preview, which makes nextId a chain from
  // left to right.
  const Placement plan[7] = {
      {IDC_STEP1, Bind::Fixed, 0, {}, 0, 0, 0},
      {IDC_FOLDER_TREE, Bind::TreeOrList, IDC_IMAGE_LIST, {}, 0, 0, 0},
      {IDC_IMAGE_LIST, Bind::TreeOrList, IDC_PREVIEW, {}, 0, 0, 0},
      {IDC_STEP2, Bind::Bottom, 0, {}, 0, 0, 0},
      {IDC_SAVE_PC, Bind::Bottom, 0, {}, 0, 0, 0},
      {IDC_SAVE_PROGRESS, Bind::Bottom, 0, {}, 0, 0, 0},
      {IDC_PREVIEW, Bind::Both, 0, {}, 0, 0, 0},
  };
  RECT page{};
  ::GetClientRect(m_hWnd, &page);
  auto rectOf = [this](int id) {
    RECT r{};
    HWND item = GetItem(id);
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  for (int i = 0; i < 7; ++i) {
    Placement p = plan[i];
    p.rect = rectOf(p.id);
    // With the tree ending at 200 and the list starting at 208, the gap is 8. The margins are
    // distances to the page's edges: a bottom at 580 on a page 600 high gives 20.
    if (p.nextId) p.rightGap = rectOf(p.nextId).left - p.rect.right;
    p.bottomMargin = page.bottom - p.rect.bottom;
    p.rightMargin = page.right - p.rect.right;
    m_layout[i] = p;
  }
  m_layoutRecorded = true;
}

void CDlgBackgroundImage::ApplyLayout(int width, int height) {
  HDWP defer = ::BeginDeferWindowPos(7);
  // Returns recorded left edges, not current ones. They stay correct because no binding moves a
  // control sideways.
  auto leftOf = [this](int id) {
    for (const Placement& p : m_layout)
      if (p.id == id) return static_cast<int>(p.rect.left);
    return 0;
  };
  for (const Placement& p : m_layout) {
    // Starts from the recorded rectangle each time, so repeated resizing adds up no drift and a
    // page clamped when tiny recovers when enlarged.
    RECT r = p.rect;
    int w = r.right - r.left, h = r.bottom - r.top;
    switch (p.bind) {
      case Bind::Fixed:
        break;
      case Bind::TreeOrList:
        // Works out to the recorded right edge, so the tree and the list keep their widths and
        // only grow in height.
        r.right = leftOf(p.nextId) - p.rightGap;
        r.bottom = height - p.bottomMargin;
        break;
      case Bind::Bottom:
        r.bottom = height - p.bottomMargin;
        // The height stays fixed: with a page height of 680, a margin of 20 and a control 37 high,
        // bottom is 660 and top 623.
        r.top = r.bottom - h;
        r.right = r.left + w;
        break;
      case Bind::Both:
        r.right = width - p.rightMargin;
        r.bottom = height - p.bottomMargin;
        break;
    }
    // On a page too small for the margins, the control shrinks to nothing instead of getting a
    // negative size.
    if (r.bottom < r.top) r.bottom = r.top;
    if (r.right < r.left) r.right = r.left;
    HWND item = GetItem(p.id);
    // DeferWindowPos returns null when it fails, and the batch must then be abandoned: the
    // remaining controls and EndDeferWindowPos are skipped. The moves do not redraw; the whole
    // page is invalidated once afterwards.
    if (defer && item)
      defer = ::DeferWindowPos(defer, item, nullptr, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  if (defer) ::EndDeferWindowPos(defer);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ::UpdateWindow(m_hWnd);
}

// Cuts each control's rectangle out of the DC, so that erasing the background does not wipe the
// controls and make them flicker.
bool CDlgBackgroundImage::EraseBackground(HDC dc) {
  for (const Placement& p : m_layout) {
    HWND item = GetItem(p.id);
    if (!item) continue;
    RECT r{};
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  return false;  // the dialog's own erasing does the rest
}
