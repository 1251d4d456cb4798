// The two wizard pages shown inside the main window's page frame: the file
// page STEP1 and the progress page STEP3. Both are child dialogs; their
// buttons act on the main window through PageOwner.
#pragma once

#include <windows.h>

#include <memory>

#include "encoder/res/resource.h"
#include "encoder/ui/skins.h"
#include "fw/dialog.h"
#include "fw/handles.h"

// What the pages' buttons ask of the main window.
class PageOwner {
 public:
  virtual void AddFilesDialog() = 0;
  virtual void ClearFileList() = 0;
  virtual void TogglePreview() = 0;
  virtual void OpenOutputFolder() = 0;
  // The group box the pages lie over.
  virtual HWND PageFrame() const = 0;

 protected:
  ~PageOwner() = default;
};

// Text colours and fonts of the pages' static texts.
class PageTexts {
 public:
  // Heavy (weight 900), antialiased.
  static HFONT MakeFont(const wchar_t* face, int height);
};

class STEP1 : public fw::Dialog {
 public:
  explicit STEP1(PageOwner& owner);

  // Reads the radio group into m_nQuality (0..2; anything else counts as 1).
  void UpdateData();
  void SetPreviewText(const fw::tstring& text);

  bool m_bPreviewing = false;
  int m_nQuality = 1;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  PageOwner& m_owner;
  fw::UniqueFont m_help, m_warning, m_arial16, m_arial15, m_verdana14;
  std::unique_ptr<ControlSkins> m_skins;
};

class STEP3 : public fw::Dialog {
 public:
  explicit STEP3(PageOwner& owner);

  // Reads the "Shutdown after complete" check box into m_bShutdown.
  void UpdateData();
  HWND Log() const { return GetItem(IDC_LOG); }
  HWND Progress() const { return GetItem(IDC_PROGRESS); }

  bool m_bShutdown = false;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  PageOwner& m_owner;
  fw::UniqueFont m_arial16;
  std::unique_ptr<ControlSkins> m_skins;
};
