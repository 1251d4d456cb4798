// The recordings page's jobs against the real micsim over named pipes, with
// a recording stand-in for the page: LIST, SAVE (and its failures), PLAY with
// NEXT and STOP, and a page going away while a slow LIST runs.
#include "manager/recordings/recordjobs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "manager/recordings/audio.h"
#include "manager/recordings/workstate.h"
#include "tests/support/micsim_process.h"
#include "tests/support/store.h"
#include "tests/support/wintest.h"

namespace {

namespace fs = std::filesystem;
using testsim::Micsim;
using teststore::Bytes;
using teststore::ReadAll;

// Records what the jobs do to the page.
class FakeView : public RecordJobView {
 public:
  int RowCount() override {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(rows.size());
  }
  bool IsRowChecked(int row) override {
    std::lock_guard<std::mutex> g(lock);
    return checks.at(row);
  }
  void SetRowChecked(int row, bool on) override {
    std::lock_guard<std::mutex> g(lock);
    checks.at(row) = on;
  }
  void DeleteAllRows() override {
    std::lock_guard<std::mutex> g(lock);
    rows.clear();
    checks.clear();
    ++lists;
  }
  void AddRecordRow(const RecordEntry& e) override {
    std::lock_guard<std::mutex> g(lock);
    rows.push_back(RecordNumberText(e) + "|" + RecordTitleText(e));
    checks.push_back(false);
  }
  void ResetShownItem() override {}
  void ShowRecordInfo(int row) override {
    std::lock_guard<std::mutex> g(lock);
    shown.push_back(row);
  }
  void SetStatusText(const std::string& text) override {
    std::lock_guard<std::mutex> g(lock);
    status.push_back(text);
  }
  void SetButtonLook(ButtonLook l) override { look = l; }
  void SetPlayButtonPlaying(bool on) override { playLook = on; }
  void SetProgress(int p) override {
    std::lock_guard<std::mutex> g(lock);
    progress.push_back(p);
  }
  void EnableInfoTimer(bool on) override { infoTimer = on; }
  void StartPlayClock(bool on) override { clock = on; }
  void ShowMessage(UINT type, const std::string& text) override {
    std::lock_guard<std::mutex> g(lock);
    messages.push_back((type == MB_ICONEXCLAMATION ? "!" : "i") + text);
    pageAtMessage.push_back(PageNow());
  }
  void AppMessage(const std::string& text) override {
    std::lock_guard<std::mutex> g(lock);
    messages.push_back("app:" + text);
    pageAtMessage.push_back(PageNow());
  }
  // The page as the user sees it, and the work state (lock held).
  std::string PageNow() const {
    return "state " + std::to_string(g_nWorkState) + ", look " + std::to_string(look) +
           ", status \"" + (status.empty() ? "" : status.back()) + "\", info timer " +
           (infoTimer ? "on" : "off") + ", PLAY " + (playLook ? "playing" : "idle");
  }
  bool PickFolder(std::string* f) override {
    std::lock_guard<std::mutex> g(lock);
    pickedFrom = *f;
    if (folder.empty()) return false;
    *f = folder;
    return true;
  }
  void CheckAll() {
    std::lock_guard<std::mutex> g(lock);
    checks.assign(checks.size(), true);
  }
  std::vector<bool> Checks() {
    std::lock_guard<std::mutex> g(lock);
    return checks;
  }
  std::string Status() {
    std::lock_guard<std::mutex> g(lock);
    return status.empty() ? "" : status.back();
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> g(lock);
    return messages;
  }

  std::mutex lock;
  std::vector<std::string> rows, status, messages, pageAtMessage;
  std::atomic<int> lists{0};  // DeleteAllRows calls: LIST jobs begun
  std::vector<bool> checks;
  std::vector<int> shown, progress;
  std::atomic<int> look{-1};
  std::atomic<bool> playLook{false}, infoTimer{true}, clock{false};
  std::string folder, pickedFrom;
};

// The test store plus a third recording (a copy of the ADP one) and a
// fourth record that is no recording.
class RecordJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nWorkState = WS_IDLE;
    teststore::WriteAll(store.dir / "mtd1" + testpaths::kSep + "REC00003.ADP", store.adp);
    std::ofstream(store.dir / "records.tsv", std::ios::app)
        << "3\tThird Song\t82\t3\t2010\t1\tREC00003.ADP\n"
        << "4\tNot A Song\t0\t0\t0\t1\tNOTES.TXT\n";
  }
  bool RunToEnd(RecordJobs& jobs, JobKind kind) {
    return jobs.StartJob(kind) && wintest::WaitUntil([&] { return !jobs.JobsRunning(); }, 60000);
  }
  void List(RecordJobs& jobs) {
    ASSERT_TRUE(RunToEnd(jobs, JOB_LIST));
    ASSERT_EQ(view.rows.size(), 4u);
  }
  std::string AdpWav() {
    std::string ref = out / "ref.wav";
    ConvertAdpToWav(store.adp.data() + 512, static_cast<uint32_t>(store.adp.size() - 512),
                    ref.c_str());
    Bytes b = ReadAll(ref);
    fs::remove(ref);
    return std::string(b.begin(), b.end());
  }
  std::string Read(const std::string& name) {
    Bytes b = ReadAll(out / name);
    return std::string(b.begin(), b.end());
  }

  teststore::Store store;
  testpaths::TempFolder out{"jobs-out"};
  FakeView view;
};

TEST_F(RecordJobsTest, ListFillsRowsAndWrongDeviceEmptiesThem) {
  {
    Micsim sim(store.dir.path());
    ASSERT_TRUE(sim.ready);
    RecordJobs jobs(view);
    List(jobs);
    EXPECT_EQ(view.rows[0], " 00001|First Song");
    EXPECT_EQ(view.rows[3], " 00004|Not A Song");
    RecordEntry e;
    ASSERT_TRUE(jobs.Entry(1, &e));
    EXPECT_EQ(e.type, kRecordMp2);
    EXPECT_EQ(g_nWorkState, WS_IDLE);
  }
  Micsim wrong(store.dir.path(), "--wrong-version");
  ASSERT_TRUE(wrong.ready);
  RecordJobs jobs(view);
  ASSERT_TRUE(RunToEnd(jobs, JOB_LIST));
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.Messages(), std::vector<std::string>{"app:Usb Device Not Found."});
}

TEST_F(RecordJobsTest, SaveWritesCheckedRecordingsAndUnchecksThem) {
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  RecordJobs jobs(view);
  List(jobs);
  // Nothing checked: said, and no folder asked for.
  view.folder = out.path();
  ASSERT_TRUE(RunToEnd(jobs, JOB_SAVE));
  EXPECT_EQ(view.Messages(), std::vector<std::string>{"!not selected rec data"});
  EXPECT_EQ(view.pickedFrom, "");

  teststore::WriteAll(out / "REC00002.MP2", Bytes(100000, 1));  // replaced without asking
  view.messages.clear();
  view.CheckAll();
  ASSERT_TRUE(RunToEnd(jobs, JOB_SAVE));
  EXPECT_EQ(view.Messages(),
            std::vector<std::string>{"icomplete.\n\n1 checked row(s) hold no ADP or MP2 recording: "
                                     "not saved, left checked."});
  EXPECT_EQ(view.Checks(), (std::vector<bool>{false, false, false, true}));
  std::string wav = AdpWav();
  EXPECT_EQ(Read("REC00001.WAV"), wav);
  EXPECT_EQ(Read("REC00003.WAV"), wav);
  Bytes mp2 = ReadAll(out / "REC00002.MP2");
  EXPECT_EQ(mp2, Bytes(store.mp2.begin(), store.mp2.end() - 512));
  EXPECT_FALSE(fs::exists(out / "REC00004.WAV"));
  EXPECT_EQ(view.progress.back(), 0);
  EXPECT_NE(std::find(view.progress.begin(), view.progress.end(), 100), view.progress.end());
  EXPECT_EQ(view.status.back(), "");
  EXPECT_EQ(view.look, LOOK_IDLE);
  EXPECT_TRUE(view.infoTimer);
  EXPECT_EQ(g_nWorkState, WS_IDLE);

  // The next SAVE starts the picker at the folder chosen before; cancelling ends quietly.
  view.folder.clear();
  view.messages.clear();
  view.CheckAll();
  ASSERT_TRUE(RunToEnd(jobs, JOB_SAVE));
  EXPECT_EQ(view.pickedFrom, out.path());
  EXPECT_TRUE(view.Messages().empty());
}

struct SaveFault {
  const char* name;
  const char* faults;  // micsim's; "vanish": mid-file; empty: the target cannot be written
};

class SaveFaults : public RecordJobsTest, public ::testing::WithParamInterface<SaveFault> {};

// The second of three checked rows fails: the first is saved and unchecked,
// the failure is said once, the third stays checked, and no partial file is left.
TEST_P(SaveFaults, SecondRowFailing) {
  std::string faults = GetParam().faults;
  if (faults == "vanish")  // halfway through the second file
    faults = "--vanish-after " + std::to_string(store.adp.size() + store.mp2.size() / 2);
  Micsim sim(store.dir.path(), faults);
  ASSERT_TRUE(sim.ready);
  RecordJobs jobs(view);
  List(jobs);
  if (faults.empty()) fs::create_directory(out / "REC00002.MP2");
  view.folder = out.path();
  {
    std::lock_guard<std::mutex> g(view.lock);
    view.checks = {true, true, true, false};
  }
  ASSERT_TRUE(RunToEnd(jobs, JOB_SAVE));
  EXPECT_EQ(view.Messages(), std::vector<std::string>{"app:File save <<FAIL>>"});
  EXPECT_EQ(view.Checks(), (std::vector<bool>{false, true, true, false}));
  EXPECT_TRUE(fs::exists(out / "REC00001.WAV"));
  EXPECT_FALSE(fs::exists(out / "REC00003.WAV"));
  EXPECT_FALSE(fs::is_regular_file(out / "REC00002.MP2"));
  EXPECT_FALSE(fs::exists(out / "REC00002.MP2.part"));
  EXPECT_EQ(g_nWorkState, WS_IDLE);
}

// micsim counts raw commands: GetVer, list, then five per file (SetCS,
// Set_Path, open, size, close): the second file's open is the tenth.
INSTANTIATE_TEST_SUITE_P(Micsim, SaveFaults,
                         ::testing::Values(SaveFault{"refused_open", "--zero-length-raw 10"},
                                           SaveFault{"device_gone_while_reading", "vanish"},
                                           SaveFault{"target_not_writable", ""}),
                         [](const ::testing::TestParamInfo<SaveFault>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(RecordJobsTest, PlayGoesOnWithNextAndEndsWithStop) {
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  RecordJobs jobs(view);
  List(jobs);
  {
    std::lock_guard<std::mutex> g(view.lock);
    view.checks = {true, false, true, false};
  }
  auto playing = [&](const std::string& title) {
    return wintest::WaitUntil(
        [&] { return view.clock && view.Status() == "Playing  [ " + title + " ]"; }, 20000);
  };
  ASSERT_TRUE(jobs.StartJob(JOB_PLAY));
  ASSERT_TRUE(playing("First Song"));
  EXPECT_EQ(g_nWorkState, WS_PLAYING);
  EXPECT_TRUE(view.playLook);
  EXPECT_EQ(view.look, LOOK_PLAY);
  EXPECT_FALSE(view.infoTimer);
  EXPECT_EQ(jobs.Duration(), static_cast<int>((store.adp.size() - 1024) / 16000));
  std::string temp = PlayTempFile(1);
  EXPECT_TRUE(fs::exists(temp)) << temp;

  jobs.NextRecording();  // on to the third row
  EXPECT_FALSE(fs::exists(temp));
  ASSERT_TRUE(playing("Third Song"));
  EXPECT_TRUE(fs::exists(PlayTempFile(3)));

  jobs.StopPlaying();
  EXPECT_FALSE(fs::exists(PlayTempFile(3)));
  EXPECT_FALSE(view.playLook);
  ASSERT_TRUE(wintest::WaitUntil([] { return g_nWorkState == WS_IDLE; }, 5000));
  ASSERT_TRUE(RunToEnd(jobs, JOB_LIST));
  EXPECT_EQ(view.look, LOOK_IDLE);
  EXPECT_TRUE(view.infoTimer);
  EXPECT_FALSE(view.clock);
  EXPECT_TRUE(view.Messages().empty());
  // Outside of playing, STOP and NEXT change nothing.
  jobs.StopPlaying();
  jobs.NextRecording();
  EXPECT_EQ(g_nWorkState, WS_IDLE);
}

TEST_F(RecordJobsTest, PlayWithNothingCheckedOnlySaysSo) {
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  RecordJobs jobs(view);
  List(jobs);
  ASSERT_TRUE(RunToEnd(jobs, JOB_PLAY));
  EXPECT_EQ(view.Messages(), std::vector<std::string>{"!not selected rec data"});
  EXPECT_EQ(view.look, -1);
  EXPECT_EQ(g_nWorkState, WS_IDLE);
}

TEST_F(RecordJobsTest, GoingAwayDuringASlowListWaitsForItAndTouchesNothing) {
  Micsim sim(store.dir.path(), "--slow-list 1500");
  ASSERT_TRUE(sim.ready);
  auto jobs = std::make_unique<RecordJobs>(view);
  ASSERT_TRUE(jobs->StartJob(JOB_LIST));
  ASSERT_TRUE(jobs->StartJob(JOB_LIST));  // waits for the first
  // The first has begun: it emptied the rows and waits for the device.
  ASSERT_TRUE(wintest::WaitUntil([&] { return view.lists == 1; }, 10000));
  jobs.reset();  // waits for both workers
  EXPECT_TRUE(view.rows.empty()) << "the list came after the page had gone";
  EXPECT_EQ(view.lists, 1) << "the waiting job ran after the page had gone";
  EXPECT_TRUE(RecordJobs::PageLock().try_lock());
  RecordJobs::PageLock().unlock();
}

struct LastWord {
  const char* name;
  JobKind kind;
  const char* faults;  // micsim's
  std::vector<bool> checks;
  const char* message;
};

class LastWords : public RecordJobsTest, public ::testing::WithParamInterface<LastWord> {};

// A job's closing message comes when the page is itself again: what the
// user reads is the end, and PLAY clicked as the box goes is taken.
TEST_P(LastWords, ComeWhenThePageIsIdleAgain) {
  const LastWord& c = GetParam();
  Micsim sim(store.dir.path(), c.faults);
  ASSERT_TRUE(sim.ready);
  RecordJobs jobs(view);
  List(jobs);
  view.folder = out.path();
  {
    std::lock_guard<std::mutex> g(view.lock);
    view.checks = c.checks;
  }
  ASSERT_TRUE(RunToEnd(jobs, c.kind));
  std::lock_guard<std::mutex> g(view.lock);
  EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
  EXPECT_EQ(view.pageAtMessage,
            std::vector<std::string>{"state 0, look 1, status \"\", info timer on, PLAY idle"});
}

// micsim counts raw commands: GetVer, list, then five per file; the first
// file's open is the fifth, the second's the tenth.
INSTANTIATE_TEST_SUITE_P(
    Jobs, LastWords,
    ::testing::Values(
        LastWord{"save_complete", JOB_SAVE, "", {true, true, false, false}, "icomplete."},
        LastWord{"save_nothing_checked",
                 JOB_SAVE,
                 "",
                 {false, false, false, false},
                 "!not selected rec data"},
        LastWord{"save_failing",
                 JOB_SAVE,
                 "--zero-length-raw 10",
                 {true, true, false, false},
                 "app:File save <<FAIL>>"},
        LastWord{"play_read_failing",
                 JOB_PLAY,
                 "--zero-length-raw 5",
                 {true, false, false, false},
                 "app:Convert FAIL."}),
    [](const ::testing::TestParamInfo<LastWord>& i) { return std::string(i.param.name); });

}  // namespace
