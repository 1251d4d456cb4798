/*
 * Runs the page's list, save and play jobs, each on a thread of its own, against one USB device.
 * StartJob launches the thread and RunJob holds PageLock for the whole job, so jobs run one after
 * another. The table of recordings, the save folder, the temp file name and the thread list each
 * have their own lock, which is held only briefly. g_nWorkState and the m_wake event link a
 * playing job to StopPlaying and NextRecording. Closing sets m_closing, which the jobs check
 * between steps, and then waits for every thread.
 */
#include "manager/recordings/recordjobs.h"

#include <mmsystem.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <functional>

#include "common/trace.h"
#include "fw/thread.h"
#include "manager/recordings/audio.h"
#include "manager/recordings/transfer.h"
#include "manager/recordings/workstate.h"

using vt::CoreTrace;

// The result of Open is only traced; the version query decides. Version 1.4 passes, anything else
// or a failed query gives false.
bool OpenAndCheckDevice(CUSB& usb) {
  if (usb.IsDevicePresent()) CoreTrace(usb.Open() ? "USB Opend.\n" : "USb Open FAIL.\n");
  uint8_t first = 0, second = 0;
  if (!usb.Raw_GetVer(&first, &second) || first != 1 || second != 4) {
    CoreTrace("Unknown Dev Type.\n");
    return false;
  }
  return true;
}

// Everything is written to a ".part" file and renamed at the end, so a failed save leaves a file
// already at `path` as it was.
bool SaveRecordingFile(const RecordEntry& entry, const std::vector<uint8_t>& block,
                       const std::string& path) {
  // Without this check the unsigned subtraction below would wrap to a huge length for a short
  // block.
  if (block.size() < kRecordingHeaderBytes) return false;
  std::string part = path + ".part";
  uint32_t audio = static_cast<uint32_t>(block.size() - kRecordingHeaderBytes);
  bool ok;
  if (entry.type == kRecordAdp) {
    ok = ConvertAdpToWav(block.data() + kRecordingHeaderBytes, audio, part.c_str());
  } else {
    FILE* f = std::fopen(part.c_str(), "wb");
    ok = f != nullptr;
    if (f) {
      ok = std::fwrite(block.data(), 1, audio, f) == audio;
      // Buffered bytes may reach the disk only at the close, so its result counts too. It stands
      // first in the expression so that the file is closed even after a short write.
      ok = (std::fclose(f) == 0) && ok;
    }
  }
  if (ok) ok = MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) DeleteFileA(part.c_str());
  return ok;
}

// The name depends on the song number alone, so playing a recording again reuses its file: song 7
// gives REC00007.TMP.
std::string PlayTempFile(uint32_t songNumber) {
  char folder[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, CSIDL_TEMPLATES, nullptr, SHGFP_TYPE_CURRENT, folder);
  char path[MAX_PATH + 32];
  std::snprintf(path, sizeof path, "%s\\REC%05u.TMP", folder, songNumber);
  return path;
}

// The event resets itself when a wait consumes it. A signal sent while nobody waits stays set and
// can end a later wait early, so waiters must check the state again.
RecordJobs::RecordJobs(RecordJobView& view)
    : m_view(view), m_wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

RecordJobs::~RecordJobs() { WaitForJobs(); }

// A function-local static, so all RecordJobs objects share the lock and their jobs exclude each
// other too.
std::mutex& RecordJobs::PageLock() {
  static std::mutex lock;
  return lock;
}

// True means that the thread was started, not that the job has begun: it may still wait for
// PageLock behind another one.
bool RecordJobs::StartJob(JobKind kind) {
  if (m_closing) return false;
  std::lock_guard<std::mutex> guard(m_threadsLock);
  // Forget the workers that have ended.
  for (auto it = m_threads.begin(); it != m_threads.end();)
    it = WaitForSingleObject(it->get(), 0) == WAIT_OBJECT_0 ? m_threads.erase(it) : it + 1;
  fw::UniqueHandle thread = fw::StartThread([this, kind] { RunJob(kind); });
  if (!thread) return false;
  m_threads.push_back(std::move(thread));
  return true;
}

// A job still waiting for its turn counts as running, since its thread has not ended.
bool RecordJobs::JobsRunning() {
  std::lock_guard<std::mutex> guard(m_threadsLock);
  for (const fw::UniqueHandle& t : m_threads)
    if (WaitForSingleObject(t.get(), 0) != WAIT_OBJECT_0) return true;
  return false;
}

// The flag is set before the event, so a playing job that wakes sees it and ends. Each handle is
// taken out under the lock but waited for without it, which keeps JobsRunning from blocking
// meanwhile.
void RecordJobs::WaitForJobs() {
  m_closing = true;
  SetEvent(m_wake.get());
  for (;;) {
    fw::UniqueHandle thread;
    {
      std::lock_guard<std::mutex> guard(m_threadsLock);
      if (m_threads.empty()) return;
      thread = std::move(m_threads.back());
      m_threads.pop_back();
    }
    fw::WaitServingSentMessages(thread.get());
  }
}

void RecordJobs::RunJob(JobKind kind) {
  std::lock_guard<std::mutex> guard(PageLock());
  // The page may have closed while this job waited for the lock.
  if (m_closing) return;
  // The folder picker is a shell dialog.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  switch (kind) {
    case JOB_SAVE:
      g_nWorkState = WS_SAVING;
      SaveRecordings();
      g_nWorkState = WS_IDLE;
      break;
    case JOB_PLAY:
      PlayRecordings();
      break;
    case JOB_LIST:
      ListRecordings();
      break;
  }
  // Only a successful CoInitializeEx may be balanced, and that includes S_FALSE for a thread
  // already initialised.
  if (SUCCEEDED(com)) CoUninitialize();
}

bool RecordJobs::GetUsbDev() {
  if (OpenAndCheckDevice(m_usb)) return true;
  m_view.AppMessage("Usb Device Not Found.");
  return false;
}

// Rows and table are emptied before the device is asked, so a failure leaves an empty list rather
// than a stale one. The answer goes into a local table, and m_tableLock is not held during the
// transfer.
bool RecordJobs::ListRecordings() {
  m_view.DeleteAllRows();
  {
    std::lock_guard<std::mutex> guard(m_tableLock);
    m_table.clear();
  }
  if (!GetUsbDev()) {
    CoreTrace("GetUsbDev >> FAIL.\n");
    return false;
  }
  std::vector<RecordEntry> table;
  if (!FetchRecordList(m_usb, &table)) return false;
  // The page may be going away while the device answered: leave it alone.
  if (m_closing) return false;
  {
    std::lock_guard<std::mutex> guard(m_tableLock);
    // Stored before the rows are added, so that Entry finds the data of a row as soon as it
    // appears. The local copy lets the loop below run without the lock.
    m_table = table;
  }
  m_view.ResetShownItem();
  for (const RecordEntry& e : table) {
    if (m_closing) return false;
    m_view.AddRecordRow(e);
  }
  return true;
}

// Copies the entry out under the lock, so the caller's copy outlives a new listing. A negative row
// or one past the table gives false and leaves `*entry` untouched.
bool RecordJobs::Entry(int row, RecordEntry* entry) const {
  std::lock_guard<std::mutex> guard(m_tableLock);
  if (row < 0 || static_cast<size_t>(row) >= m_table.size()) return false;
  *entry = m_table[row];
  return true;
}

std::string RecordJobs::SaveFolder() const {
  std::lock_guard<std::mutex> guard(m_folderLock);
  return m_strSaveFolder;
}

void RecordJobs::SetSaveFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(m_folderLock);
  m_strSaveFolder = folder;
}

int RecordJobs::CheckedRows() {
  int n = 0, rows = m_view.RowCount();
  for (int i = 0; i < rows; ++i)
    if (m_view.IsRowChecked(i)) ++n;
  return n;
}

bool RecordJobs::ReadRecording(const RecordEntry& entry, std::vector<uint8_t>* block) {
  // Starts at -1 so that 0 percent is reported as well; after that only a changed percentage
  // reaches the view.
  int last = -1;
  return ReadRecordingFile(m_usb, entry, block, [&](uint32_t total, uint32_t done) {
    int percent = ReadProgressPercent(total, done);
    if (percent != last) m_view.SetReadProgress(percent);
    last = percent;
  });
}

// Saves the checked rows in order and stops at the first failure. The closing message is kept in
// `lastWord` until the controls are restored; it stays empty when the folder picker is cancelled,
// so nothing is said then.
void RecordJobs::SaveRecordings() {
  int checked = CheckedRows();
  g_nWorkState = WS_SAVING;
  m_view.SetButtonLook(LOOK_BUSY);
  m_view.EnableInfoTimer(false);
  std::function<void()> lastWord;  // what the job says when it is over
  std::string folder = SaveFolder();
  if (checked == 0) {
    lastWord = [this] { m_view.ShowMessage(MB_ICONEXCLAMATION, "not selected rec data"); };
  } else if (m_view.PickFolder(&folder)) {
    SetSaveFolder(folder);
    m_view.SetProgress(0);
    int saved = 0, skipped = 0;
    bool failed = false;
    int rows = m_view.RowCount();
    for (int row = 0; row < rows && !m_closing; ++row) {
      RecordEntry e;
      if (!m_view.IsRowChecked(row) || !Entry(row, &e)) continue;
      if (e.type == kRecordOther) {  // neither read nor written; stays checked
        ++skipped;
        continue;
      }
      std::string title = e.Title();
      m_view.ShowRecordInfo(row);
      m_view.SetStatusText("Reading  [ " + title + " ]");
      std::vector<uint8_t> block;
      bool ok = ReadRecording(e, &block);
      if (ok) {
        m_view.SetStatusText("Saving  [ " + title + " ]");
        ok = SaveRecordingFile(e, block, folder + "\\" + SavedFileName(e));
      }
      if (!ok) {
        lastWord = [this] { m_view.AppMessage("File save <<FAIL>>"); };
        failed = true;
        break;
      }
      // Unchecked only once its file is in place. If row 3 of five checked rows fails, rows 1 and
      // 2 are already clear and the next SAVE resumes at row 3.
      m_view.SetRowChecked(row, false);
      CoreTrace("[%d]\r\n", ++saved);
    }
    // A failure has already set its own message, and a closing page gets no "complete."
    if (!failed && !m_closing) {
      std::string text = "complete.";
      if (skipped > 0)
        text += "\n\n" + std::to_string(skipped) +
                " checked row(s) hold no ADP or MP2 recording: not saved, left checked.";
      // `text` is captured by value because the lambda runs after this block has ended.
      lastWord = [this, text] { m_view.ShowMessage(MB_ICONINFORMATION, text); };
    }
  }
  m_view.EnableInfoTimer(true);
  m_view.SetButtonLook(LOOK_IDLE);
  m_view.SetStatusText("");
  m_view.SetProgress(0);
  // The page is idle before the last word: closing a message box can keep
  // the thread that showed it a while longer (under Wine without a window
  // manager, 2 s), and a user who has read it may click PLAY at once.
  g_nWorkState = WS_IDLE;
  if (lastWord) lastWord();
}

// Plays the checked rows in order. Each is read, turned into a temp WAV file and played; only NEXT
// leads on to the following row, and any other end of playback finishes the job.
void RecordJobs::PlayRecordings() {
  if (CheckedRows() == 0) {
    m_view.ShowMessage(MB_ICONEXCLAMATION, "not selected rec data");
    return;
  }
  m_view.EnableInfoTimer(false);
  bool convertFailed = false;
  int played = 0;
  int rows = m_view.RowCount();
  for (int row = 0; row < rows && !m_closing; ++row) {
    RecordEntry e;
    if (!m_view.IsRowChecked(row) || !Entry(row, &e)) continue;
    std::string title = e.Title();
    m_view.SetStatusText("Reading  [ " + title + " ]");
    m_view.ShowRecordInfo(row);
    // STOP and NEXT act only in WS_PLAYING, so they have no effect while a recording is read and
    // converted.
    g_nWorkState = WS_PREPARING;
    m_view.SetButtonLook(LOOK_PLAY);
    m_view.SetPlayButtonPlaying(true);
    if (e.type == kRecordOther) break;  // nothing to play: the job ends
    std::vector<uint8_t> block;
    if (!ReadRecording(e, &block)) {
      convertFailed = true;
      break;
    }
    std::string temp = PlayTempFile(e.songNumber);
    CoreTrace("\nsave temp : %s\n", temp.c_str());
    uint32_t audio = static_cast<uint32_t>(block.size() - kRecordingHeaderBytes);
    if (e.type == kRecordAdp) {
      if (!ConvertAdpToWav(block.data() + kRecordingHeaderBytes, audio, temp.c_str())) {
        convertFailed = true;
        break;
      }
      m_nDuration = static_cast<int>(e.length / kAdpUnitsPerSecond);
    } else {
      Mp2FrameInfo info{};
      GetMp2FrameInfo(&info, block.data(), audio, audio);
      ConvertMp2ToWav(block.data(), audio, temp.c_str());
      m_nDuration = static_cast<int>(info.duration);
    }
    // Gives the recording's memory back before the wait, which can last as long as the playback.
    block.clear();
    block.shrink_to_fit();
    m_view.SetProgress(0);
    {
      std::lock_guard<std::mutex> guard(m_tempLock);
      // Published before the state becomes WS_PLAYING, so STOP and NEXT find the name of the file
      // they have to delete.
      m_strTempFile = temp;
    }
    if (m_closing) {  // the page is going: nothing more to play
      DeleteFileA(temp.c_str());
      break;
    }
    // Must precede WaitWhilePlaying, which returns at once in any other state.
    g_nWorkState = WS_PLAYING;
    // SND_ASYNC returns immediately, so the job itself has to wait; SND_NODEFAULT keeps the
    // system's default sound from playing if the file cannot be found.
    PlaySoundA(temp.c_str(), nullptr, SND_ASYNC | SND_NODEFAULT);
    m_view.SetStatusText("Playing  [ " + title + " ]");
    m_view.StartPlayClock(true);
    WaitWhilePlaying();
    m_view.StartPlayClock(false);
    // With three rows checked, NEXT during the first leads to the second, while STOP leaves
    // WS_STOPPED and ends the loop here.
    if (g_nWorkState != WS_NEXT) break;
    CoreTrace("[%d]\r\n", ++played);
  }
  m_view.SetStatusText("");
  m_view.SetButtonLook(LOOK_IDLE);
  g_nWorkState = WS_IDLE;
  m_view.SetPlayButtonPlaying(false);
  m_view.EnableInfoTimer(true);
  // As SAVE's: said once the page is idle again.
  if (convertFailed) m_view.AppMessage("Convert FAIL.");
}

void RecordJobs::WaitWhilePlaying() {
  // STOP and NEXT wake the event; the timeout only guards against a missed wake.
  while (g_nWorkState == WS_PLAYING && !m_closing) WaitForSingleObject(m_wake.get(), 200);
}

// The exchange succeeds only from WS_PLAYING, so of two simultaneous calls one does the work and
// the other returns. The sound is purged before its file is deleted.
void RecordJobs::StopPlaying() {
  int32_t playing = WS_PLAYING;
  if (!g_nWorkState.compare_exchange_strong(playing, WS_STOPPED)) return;
  PlaySoundA(nullptr, nullptr, SND_PURGE);
  {
    std::lock_guard<std::mutex> guard(m_tempLock);
    if (!m_strTempFile.empty()) DeleteFileA(m_strTempFile.c_str());
    m_strTempFile.clear();
  }
  SetEvent(m_wake.get());
  m_view.SetPlayButtonPlaying(false);
}

void RecordJobs::NextRecording() {
  if (g_nWorkState != WS_PLAYING) return;
  PlaySoundA(nullptr, nullptr, SND_PURGE);
  // Set before the event below: a job woken while the state was still WS_PLAYING would go back to
  // waiting.
  g_nWorkState = WS_NEXT;
  {
    std::lock_guard<std::mutex> guard(m_tempLock);
    if (!m_strTempFile.empty()) DeleteFileA(m_strTempFile.c_str());
    m_strTempFile.clear();
  }
  SetEvent(m_wake.get());
}

// Only tries the lock: while a job is using the device this returns at once instead of blocking
// the caller, and the check is left to a later call.
void RecordJobs::WatchDevice() {
  std::unique_lock<std::mutex> job(PageLock(), std::try_to_lock);
  if (!job.owns_lock() || !m_usb.IsOpen()) return;
  if (!m_usb.IsDevicePresent()) {
    CoreTrace("USB disconnected.\n");
    m_usb.Close();
    CoreTrace("USB Closed.\n");
  }
}
