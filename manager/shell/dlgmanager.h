// CDlgManager: the Manager's main window. Three skinned buttons along the top
// (EXIT, and BACKGROUND IMAGE / RECORD as a pair of page selectors) and below
// them exactly one page, made afresh at every switch.
#pragma once

#include <windows.h>

#include <memory>

#include "manager/controls/btnst.h"
#include "manager/controls/resizabledialog.h"
#include "manager/shell/dialogvtm.h"

// The main window's buttons carry their labels in their pictures, which fill
// them: the window text (kept for the keyboard, screen readers and drivers)
// is not drawn where the picture leaves it no room.
class CPictureButton : public CBtnST {
 protected:
  void PaintCaption(HDC dc, const fw::tstring& text, RECT& textArea) override;
};

class CDlgManager : public CResizableDialog {
 public:
  enum { PAGE_NONE = 0, PAGE_BACKGROUND = 1, PAGE_RECORD = 2 };
  explicit CDlgManager(HWND parent = nullptr);
  ~CDlgManager() override;

  int CurrentPage() const { return m_nCurPage; }
  CDialogVTM* CurrentPageObject() const { return m_pCurPage.get(); }

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void InitButtons();
  void SwitchPage(int page);
  void DestroyPage();
  // The recordings page is current and its worker is not idle.
  bool IsRecordingBusy() const;

  void OnBnClickedExit();
  void OnBnClickedBackgroundImage();
  void OnBnClickedRecord();
  void OnSelectAll();
  bool OnPaint();
  void OnSize(UINT type, int width, int height);

  HICON m_hIcon;
  CPictureButton m_btnExit;
  CPictureButton m_btnBackgroundImage;
  CPictureButton m_btnRecord;
  int m_nCurPage = PAGE_NONE;
  std::unique_ptr<CDialogVTM> m_pCurPage;
};
