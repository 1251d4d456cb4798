// The recordings page's jobs without its window: LIST, SAVE and PLAY on
// worker threads, one job at a time under the process-wide page lock, and
// the STOP and NEXT operations of the window thread. The page supplies a
// RecordJobView; tests supply one of their own.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fw/handles.h"
#include "manager/device/usb.h"
#include "manager/recordings/records.h"

// The looks of NEXT, LIST and SAVE.
enum ButtonLook { LOOK_PLAY = 0, LOOK_IDLE = 1, LOOK_BUSY = 2 };

enum JobKind { JOB_SAVE = 0, JOB_PLAY = 1, JOB_LIST = 2 };

// What a job does to the page. Called on the worker thread; the page moves
// to its window thread whatever must run there.
class RecordJobView {
 public:
  virtual ~RecordJobView() = default;
  virtual int RowCount() = 0;
  virtual bool IsRowChecked(int row) = 0;
  virtual void SetRowChecked(int row, bool checked) = 0;
  virtual void DeleteAllRows() = 0;
  // Appends a row for the entry; `m_nShownItem` is -1 after a new list.
  virtual void AddRecordRow(const RecordEntry& entry) = 0;
  virtual void ResetShownItem() = 0;
  virtual void ShowRecordInfo(int row) = 0;
  // The status line's text, without its two leading spaces.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetButtonLook(ButtonLook look) = 0;
  // PLAY's pair: 182, 187 while a recording is handled, else 174, 185.
  virtual void SetPlayButtonPlaying(bool playing) = 0;
  virtual void SetProgress(int position) = 0;
  // The bar during a read, many times a second: the reading thread must not
  // wait for the bar to be drawn. The last position set by either call wins.
  virtual void SetReadProgress(int position) { SetProgress(position); }
  // Timer 2, the information box refresh.
  virtual void EnableInfoTimer(bool on) = 0;
  // The play clock over RecordJobs::Duration() seconds (on), or off.
  virtual void StartPlayClock(bool on) = 0;
  // The main window's message box (MB_ICONEXCLAMATION or MB_ICONINFORMATION).
  virtual void ShowMessage(UINT type, const std::string& text) = 0;
  // The application's message box, OK button.
  virtual void AppMessage(const std::string& text) = 0;
  // The folder picker, starting at `folder`; false when cancelled.
  virtual bool PickFolder(std::string* folder) = 0;
};

// Opens the link when the device is there and checks that it answers
// Raw_GetVer with 1, 4 (trace lines as the page writes them). The caller
// tells the user "Usb Device Not Found." when it does not.
bool OpenAndCheckDevice(CUSB& usb);

// Writes a recording read from the device as SAVE saves it (ADP decoded to
// WAV, MP2 as it is without its last 512 bytes) to `path`, replacing a file
// of that name. The file is written under a temporary name and moved into
// place only when complete, so no partial file ever stands under `path`.
bool SaveRecordingFile(const RecordEntry& entry, const std::vector<uint8_t>& block,
                       const std::string& path);

// The temporary WAV file PLAY plays: REC<song>.TMP in the user's templates folder.
std::string PlayTempFile(uint32_t songNumber);

class RecordJobs {
 public:
  explicit RecordJobs(RecordJobView& view);
  ~RecordJobs();  // waits for the jobs (WaitForJobs)
  RecordJobs(const RecordJobs&) = delete;
  RecordJobs& operator=(const RecordJobs&) = delete;

  // Starts a worker for one job of this kind; it waits for the page lock
  // while another job holds it. False when no thread could be started.
  bool StartJob(JobKind kind);
  // Stops the jobs: no further job starts, a waiting PLAY ends, and the
  // caller waits until every worker of this object has ended, serving the
  // messages they send to its windows meanwhile.
  void WaitForJobs();
  bool Closing() const { return m_closing; }
  // True while a worker of this object has not ended.
  bool JobsRunning();

  // The jobs themselves, as the workers run them (public for tests).
  bool ListRecordings();
  void SaveRecordings();
  void PlayRecordings();
  bool GetUsbDev();

  // Window thread.
  void StopPlaying();
  void NextRecording();
  // Timer 1: closes the link once when the device has gone, unless a job
  // is using it (the job then fails on its own; the next tick closes it).
  void WatchDevice();

  // Table entry of a list row; false when there is none.
  bool Entry(int row, RecordEntry* entry) const;
  int Duration() const { return m_nDuration; }
  std::string SaveFolder() const;
  void SetSaveFolder(const std::string& folder);

  // The process-wide page lock; held by a worker for its whole job.
  static std::mutex& PageLock();

 private:
  void RunJob(JobKind kind);
  void WaitWhilePlaying();
  bool ReadRecording(const RecordEntry& entry, std::vector<uint8_t>* block);
  int CheckedRows();

  RecordJobView& m_view;
  CUSB m_usb;
  mutable std::mutex m_tableLock;
  std::vector<RecordEntry> m_table;
  mutable std::mutex m_folderLock;
  std::string m_strSaveFolder;
  std::mutex m_tempLock;
  std::string m_strTempFile;
  std::atomic<int> m_nDuration{0};
  std::atomic<bool> m_closing{false};
  fw::UniqueHandle m_wake;  // set when the work state leaves WS_PLAYING
  std::mutex m_threadsLock;
  std::vector<fw::UniqueHandle> m_threads;
};
