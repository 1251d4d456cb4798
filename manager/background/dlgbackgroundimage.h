// The background-image page: step 1 picks a folder in the shell tree and
// lists its pictures with a preview; step 2 converts the checked pictures
// into EBJ files in the BACKGROUND folder of the card folder the user picks.
// All work runs inside the handlers, with the wait cursor shown.
#pragma once

#include <windows.h>

#include <string>

#include "fw/control.h"
#include "manager/background/ebj.h"
#include "manager/background/shelltree.h"
#include "manager/controls/bitmapdialog.h"
#include "manager/controls/btnst.h"
#include "manager/controls/macprogressctrl.h"
#include "manager/shell/dialogvtm.h"

// Posted by the page to itself after a tree selection: fill the list.
constexpr UINT WM_FILL_IMAGE_LIST = WM_USER + 1;
// Posted to the page when the shell's system image list is built: the tree's icons.
constexpr UINT WM_SYSTEM_IMAGES_READY = WM_APP + 1;

class CDlgBackgroundImage : public CDialogVTM {
 public:
  static constexpr int kMaxListedPictures = 500;

  explicit CDlgBackgroundImage(HWND parent = nullptr);
  ~CDlgBackgroundImage() override;

  // Checks every item when none is checked, else unchecks every item.
  void OnSelectAll() override;

  const std::string& CurDir() const { return m_strCurDir; }
  const std::string& CardDir() const { return m_strCardDir; }
  bool IsBusy() const { return m_bBusy; }
  bool HasPreview() const { return m_preview.HasPixelData(); }

 protected:
  UINT PageTemplate() const override;
  BOOL OnInitDialog() override;
  void OnOK() override {}      // Enter never ends the page
  void OnCancel() override {}  // nor does Escape
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* hdr, LRESULT& result) override;

 private:
  void FillImageList();
  void InsertImageItem(int format, const char* name, const char* path);
  void ClearImageList();
  void PreviewImage(const ImageItemData* item);
  // Shows the picture at the preview area's size; false when it cannot be loaded.
  bool LoadPreview(const ImageItemData& item);
  // After a size change: a picture decoded reduced for a smaller area again
  // at the scale the larger one needs.
  void RefinePreview();
  void SetBusy(bool busy);
  void OnBnClickedSave();
  void OnListItemChanged(const NMLISTVIEW& nm);
  void OnListRightClick();
  int CountChecked() const;
  ImageItemData* ItemData(int index) const;

  // How each control follows the page's size (recorded at initialisation).
  enum class Bind { Fixed, TreeOrList, Bottom, Both };
  struct Placement {
    int id;
    Bind bind;
    int nextId;  // the control whose left edge bounds this one's right edge
    RECT rect;   // recorded, page client pixels
    int rightGap, bottomMargin, rightMargin;
  };
  void RecordLayout();
  void ApplyLayout(int width, int height);
  bool EraseBackground(HDC dc);

  CShellTree m_tree;
  fw::Control m_list;
  CDibPreview m_preview;
  CBtnST m_btnSave;
  CMacProgressCtrl m_progress;

  // The picture shown, and how it was decoded (a JPEG at a reduced size
  // that covers the preview area).
  ImageItemData m_previewItem{};
  DecodedPicture m_previewDecoded;
  bool m_previewShown = false;

  std::string m_strCurDir;
  std::string m_strCardDir;
  bool m_bBusy = false;

  Placement m_layout[7] = {};
  bool m_layoutRecorded = false;
};
