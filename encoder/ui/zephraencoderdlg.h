// The Zephra Encoder's main window: a caption-less dialog with its own title
// strip, the embedded preview on the left, the file list below it, and the
// page frame on the right showing the file page or the progress page. It
// drives the conversion queue (the checked entries of the file list) and
// the preview player.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "encoder/engine/conversion.h"
#include "encoder/engine/redirector.h"
#include "encoder/ui/pages.h"
#include "encoder/ui/skins.h"
#include "fw/dialog.h"
#include "fw/handles.h"
#include "fw/msgfilter.h"

// The conversion redirector of the main window. A read error on MEncoder's
// output pipe ends the reader without the end marker, so no
// WM_ENCODE_FINISHED would ever come and the run would hang in Encoding:
// such a run ends as failed instead.
class CConversionRedirector : public CDemoRedirector {
 public:
  void OnRedirectError(const wchar_t* text) override;
};

class CZephraEncoderDlg : public fw::Dialog, public ConversionHost, private fw::MessageFilter {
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

  // The file list.
  void AddDroppedFiles(HDROP drop);
  void AddFilesDialog();
  void AddFile(const std::wstring& path);  // appended, selected, checked
  void OpenOutputFolder();

  // Pages.
  void GoToFilePage();
  void ShowFilePage();
  void ShowProgressPage();

  // The conversion queue.
  void BeginConversion();
  void ConvertNext();
  void OnEncodeFinished();
  void StopConversion();
  void AppendLog(const std::wstring& text);
  void AppendLogString(UINT id);
  void OnConvertButton();

  // The preview.
  void TogglePreview();
  void StartPreview(const std::wstring& path);
  void ShowPreviewWindow();
  bool FindPlayerWindow();
  void StopPreview();
  void Seek(bool forward);

  void UpdateTimeDisplay();

  // State, read by the pages and the tests.
  bool m_bConverting = false;
  bool m_bFinished = false;
  int m_nCurIndex = 0;
  int m_nConverted = 0;
  bool m_bProgressShown = false;
  int m_nLength = 0;
  int m_nPosition = 0;
  std::wstring m_strOutputFolder;
  HWND m_hPlayerWnd = nullptr;
  HWND m_hPreviewArea = nullptr;  // a child of the preview frame, not of the window
  RECT m_rcPage{};  // left, top, right = width, bottom = height

  CRedirMediaInfo m_redirInfo;
  CRedirMPlayer m_redirPlayer;
  CConversionRedirector m_redirEncoder;
  STEP1 m_step1;
  STEP3 m_step3;

  // ConversionHost.
  int UpdateQualityIndex() override;
  void SetDisplayedLength(int seconds) override { m_nLength = seconds; }
  void SetOutputFolder(const std::wstring& folder) override { m_strOutputFolder = folder; }
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void ShowReinstallMessage() override;
  MessagePoster* OwnerWindow() override { return &m_poster; }

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* hdr, LRESULT& result) override;
  void OnDestroyed() override;
  // Mouse wheel anywhere in the program: seek the preview.
  bool PreTranslateMessage(MSG& msg) override;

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

  void SetBusy(bool busy);
  void SetConvertButton(UINT icon, UINT text);
  void SetButtonIcon(int id, UINT icon);
  void AttachSkins();
  bool OnLanguageCommand(UINT id);
  void PlacePage(fw::Dialog& show, fw::Dialog& hide);
  void CloseWindow();
  void OnCloseButton();
  void ShowAbout();
  void ShowLanguageMenu();
  int Ask(UINT id, UINT type);
  int ShowMessageBox(const std::wstring& text, UINT type);
  HWND FindPlayer() const;
  void TerminateChild(CRedirector& redirector);
  std::wstring ProgramFolder() const;
  void PaintIcon();

  HWND m_hList = nullptr;
  int m_nModalDepth = 0;
  std::vector<UINT> m_deferredMessages;  // in the order they came
  WindowPoster m_poster;
  fw::UniqueFont m_heavyFont;
  fw::UniqueBrush m_busyBrush;
  HICON m_hIcon = nullptr;
  std::unique_ptr<ControlSkins> m_skins;
};
