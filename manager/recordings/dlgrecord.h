// CDlgRecord: the recordings page. LIST fetches the microphone's recording
// list, SAVE copies the checked recordings into a folder, PLAY plays them one
// after the other, NEXT skips; each job runs on a worker thread (RecordJobs),
// and the page stays alive until its jobs have ended.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "manager/controls/btnst.h"
#include "manager/controls/macprogressctrl.h"
#include "manager/recordings/recordjobs.h"
#include "manager/shell/dialogvtm.h"

class CDlgRecord : public CDialogVTM, private RecordJobView {
 public:
  explicit CDlgRecord(HWND parent = nullptr);
  ~CDlgRecord() override;

  UINT PageTemplate() const override { return 137; }
  void OnSelectAll() override;

  // The jobs, for tests that look behind the page.
  RecordJobs& Jobs() { return m_jobs; }
  // The page as its jobs see it, for tests that act as a worker.
  RecordJobView& View() { return *this; }

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* hdr, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;
  // Enter and Escape do not end a page.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  bool CheckDriverVersion();
  void ArrangeControls(bool capture);
  void OnDestroy();
  void StartTimer(UINT_PTR id);
  void StopTimer(UINT_PTR id);
  void PlayClockTick();
  void ShowRecordInfo(int index) override;
  void SetStatusText(const std::string& text) override;
  void SetStatusLine(const std::string& text);
  bool OnWindowThread() const;
  // Runs `fn` on the page's window thread (at once when called there).
  void RunOnWindowThread(const std::function<void()>& fn);
  HWND ListView() const { return GetItem(kListView); }

  // RecordJobView: what the jobs do to the page.
  int RowCount() override;
  bool IsRowChecked(int row) override;
  void SetRowChecked(int row, bool checked) override;
  void DeleteAllRows() override;
  void AddRecordRow(const RecordEntry& entry) override;
  void ResetShownItem() override;
  void SetButtonLook(ButtonLook look) override;
  void SetPlayButtonPlaying(bool playing) override;
  void SetProgress(int position) override;
  void SetReadProgress(int position) override;
  // The window thread's side of SetReadProgress.
  void ShowReadProgress(bool intervalOver);
  void EnableInfoTimer(bool on) override;
  void StartPlayClock(bool on) override;
  void ShowMessage(UINT type, const std::string& text) override;
  void AppMessage(const std::string& text) override;
  bool PickFolder(std::string* folder) override;

  enum : int {
    kSave = 1017,
    kList = 1018,
    kPlay = 1022,
    kNext = 1026,
    kBanner = 1016,
    kListView = 1015,
    kPicture1 = 1028,
    kPicture2 = 1029,
    kGroup = 1025,
    kInfo = 1024,
    kStatus = 1027,
    kProgress = 1021,
  };
  enum : UINT_PTR { kWatchTimer = 1, kInfoTimer = 2, kClockTimer = 3, kProgressTimer = 4 };
  // Redraws of the bar during a read are at least this far apart.
  static constexpr DWORD kProgressInterval = 100;  // ms

  // What ArrangeControls captured of one control.
  struct Layout {
    int left = 0, top = 0, width = 0, height = 0, rightMargin = 0, bottomMargin = 0, gap = 0;
  };
  Layout m_layout[12];
  bool m_captured = false;

  bool m_timers[4] = {};
  std::string m_strStatus;
  int m_nShownItem = -1;
  int m_nElapsed = 0;
  int m_nDuration = 0;
  CBtnST m_btnSave, m_btnList, m_btnPlay, m_btnNext;
  CMacProgressCtrl m_progress;
  // The bar's newest position, and whether the window thread has been asked
  // to show it and not yet done so; when it last showed a read's position.
  std::atomic<int> m_nProgress{0};
  std::atomic<bool> m_bProgressPosted{false};
  DWORD m_progressShownAt = 0;
  bool m_progressShown = false;
  fw::UniqueBrush m_statusBrush;
  // Last: destroyed first, waiting for the workers that use the members above.
  RecordJobs m_jobs;
};
