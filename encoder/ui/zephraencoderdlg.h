// The Zephra Encoder's main window: a caption-less dialog with its own title
// strip, the embedded preview on the left, the file list below it, and the
// page frame on the right showing the file page or the progress page. The
// window keeps what is its own — start-up, the routing of its messages, the
// pages, the time label, the language and the about box — and hands the
// rest to its parts: the file list (FileList), the conversion queue
// (ConversionQueue) and the preview (PreviewController).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "encoder/engine/redirector.h"
#include "encoder/ui/conversionqueue.h"
#include "encoder/ui/filelist.h"
#include "encoder/ui/pages.h"
#include "encoder/ui/previewcontroller.h"
#include "encoder/ui/skins.h"
#include "fw/dialog.h"
#include "fw/handles.h"

class CZephraEncoderDlg : public fw::Dialog,
                          private PageOwner,
                          private ConversionQueue::Window,
                          private PreviewController::Window {
 public:
  explicit CZephraEncoderDlg(HWND parent = nullptr);
  ~CZephraEncoderDlg() override;

  // Set by the application before the window runs.
  bool m_bFirstRun = false;
  std::wstring m_strTitle;      // "Zephra Encoder 1.0.0.1"
  std::wstring m_strBuildText;  // read by the about box
  // Where bin\mplayer.exe and bin\mencoder.exe are looked for: the
  // program's folder, with its trailing backslash.
  std::wstring m_strAppFolder;

  // The Preview button and a double click in the list: the selected video
  // previewed, or the preview stopped.
  void TogglePreview() override;

  // Pages.
  void GoToFilePage();
  void ShowFilePage();
  void ShowProgressPage();

  // The time label (and the position slider, or the progress bar while
  // converting), once a second.
  void UpdateTimeDisplay();

  // State, read by the tests.
  bool m_bProgressShown = false;
  int m_nLength = 0;  // of the video, in the time label
  int m_nPosition = 0;
  RECT m_rcPage{};  // left, top, right = width, bottom = height

 private:
  WindowPoster m_poster;  // before the parts: their reader threads post through it

 public:
  STEP1 m_step1;
  STEP3 m_step3;
  FileList m_files;
  ConversionQueue m_queue;
  PreviewController m_preview;

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* hdr, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroyed() override;

 private:
  // Something modal of the window is open: a question, a message box, the
  // about box, a menu, the file open dialog. Its loop dispatches the reader
  // threads' messages too; they are kept until it has closed and then
  // handled by the window's own loop, so that no step of the queue or the
  // preview runs under it and the answer is taken on the state it was asked on.
  class ModalScope {
   public:
    explicit ModalScope(CZephraEncoderDlg& dlg) : m_dlg(dlg) { ++dlg.m_nModalDepth; }
    ~ModalScope() { m_dlg.LeaveModal(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    CZephraEncoderDlg& m_dlg;
  };
  void LeaveModal();
  void OnReaderMessage(UINT msg);
  // Stops the children and the reader threads at the window's end.
  void EndChildren();

  // PageOwner: the pages' buttons.
  void AddFilesDialog() override;
  void ClearFileList() override { m_files.Clear(); }
  void OpenOutputFolder() override;
  HWND PageFrame() const override;

  // ConversionQueue::Window and PreviewController::Window.
  int Ask(UINT id, UINT type) override;
  int ShowMessageBox(const std::wstring& text, UINT type) override;
  void SetBusy(bool busy) override;
  void SetDisplayedLength(int seconds) override { m_nLength = seconds; }
  void OnQueueStopped() override;
  void OnQueueEnded() override;

  // The Convert button: Convert on the file page, Stop or Exit on the
  // progress page.
  void BeginConversion();
  void OnStopOrExit();

  void SetConvertButton(UINT icon, UINT text);
  void SetButtonIcon(int id, UINT icon);
  void AttachSkins();
  bool OnLanguageCommand(UINT id);
  void PlacePage(fw::Dialog& show, fw::Dialog& hide);
  void CloseWindow();
  void OnCloseButton();
  void ShowAbout();
  void ShowLanguageMenu();

  int m_nModalDepth = 0;
  std::vector<UINT> m_deferredMessages;  // in the order they came
  fw::UniqueFont m_heavyFont;
  HICON m_hIcon = nullptr;  // shared: never destroyed
  std::unique_ptr<ControlSkins> m_skins;
};
