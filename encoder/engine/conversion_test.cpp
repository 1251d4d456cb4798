// StartConversion end to end under Wine: the real MPlayer and MEncoder of
// Debian, reached through the bridge program installed as bin\mplayer.exe
// and (behind the stand-in's slowed relay) bin\mencoder.exe, convert a video
// made by ffmpeg. IdentifyVideo with a reader slower than its child.
#include "encoder/engine/conversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "encoder/app/appfolder.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/aviinfo.h"
#include "tests/support/testpaths.h"

namespace {

namespace fs = std::filesystem;
using avi::AviStream;
using avi::ReadAviStreams;

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A program folder: the bridge as bin\mplayer.exe, and as bin\mencoder.exe
// the stand-in relaying the bridge's output slowed (the percentages of a
// conversion then come over some seconds on any machine).
class AppFolder {
 public:
  explicit AppFolder(bool withPrograms = true) : dir("app") {
    fs::create_directories(dir / "bin");
    if (!withPrograms) return;
    Install(L"mplayer.exe", L"bridge.exe");
    Install(L"mencoder.exe", L"encoder_child.exe");
    Install(L"relay\\mencoder.exe", L"bridge.exe");
  }
  // bin\NAME: a copy of PROGRAM of the test's folder.
  void Install(const std::wstring& name, const wchar_t* program) {
    fs::path target = W(dir / "bin") + L"\\" + name;
    fs::create_directories(target.parent_path());
    fs::copy_file(GetAppFolder() + program, target, fs::copy_options::overwrite_existing);
  }
  std::wstring Path() const { return W(dir.path()) + L"\\"; }
  testpaths::TempFolder dir;
};

// The main window as StartConversion sees it, and a real window for the messages.
class TestHost : public ConversionHost {
 public:
  TestHost() {
    m_wnd =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    m_poster.SetWindow(m_wnd);
  }
  ~TestHost() override { DestroyWindow(m_wnd); }
  int UpdateQualityIndex() override { return quality; }
  void SetDisplayedLength(int s) override { length = s; }
  void SetOutputFolder(const std::wstring& f) override { outputFolder = f; }
  void SetProgressRange(int lo, int hi) override { rangeLow = lo, rangeHigh = hi; }
  void SetProgressPos(int p) override { pos = p; }
  void ShowReinstallMessage() override { ++reinstallMessages; }
  MessagePoster* OwnerWindow() override { return &m_poster; }

  // Pumps this thread's messages until WM_ENCODE_FINISHED, sampling `percent`.
  bool WaitFinished(const std::atomic<int>& percent, std::vector<int>* samples, DWORD ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      MSG msg;
      while (PeekMessageW(&msg, m_wnd, 0, 0, PM_REMOVE))
        if (msg.message == WM_ENCODE_FINISHED) return true;
      if (samples && (samples->empty() || samples->back() != percent)) samples->push_back(percent);
      Sleep(20);
    }
    return false;
  }

  int quality = 1, length = -1, rangeLow = -1, rangeHigh = -1, pos = -1, reinstallMessages = 0;
  std::wstring outputFolder;

 private:
  HWND m_wnd;
  WindowPoster m_poster;
};

// The conversion redirector, able to play a previous run's late reader: the
// first piece of output is held back until the run is being stopped.
class Encoder : public CDemoRedirector {
 public:
  Encoder() : m_stopAsked(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Encoder() override {
    ReleaseChildBase();
    CloseHandle(m_stopAsked);
  }
  void ReleaseChild() override {
    if (m_dwThreadId != 0) SetEvent(m_stopAsked);  // a run is being stopped
    CDemoRedirector::ReleaseChild();
  }
  void OnChildOutput(const wchar_t* text) override {
    if (holdFirstPiece.exchange(false)) {
      holding = true;
      WaitForSingleObject(m_stopAsked, 30000);
    }
    CDemoRedirector::OnChildOutput(text);
  }
  std::atomic<bool> holdFirstPiece{false}, holding{false};

 private:
  HANDLE m_stopAsked;
};

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"clip.mp4", "clip.smi", "fake.avi"})
      fs::copy_file(testpaths::Fixture(std::string("video/") + f), videos / f);
  }
  testpaths::TempFolder videos{"videos"};
  AppFolder app;
  TestHost host;
  CRedirMediaInfo info;
  Encoder encoder;
};

TEST_F(Conversion, NormalQualityConvertsARealVideo) {
  // A previous run whose reader delivers a failure only as it is stopped:
  // its result must not become this run's.
  encoder.m_pOwner = host.OwnerWindow();
  encoder.holdFirstPiece = true;
  ASSERT_TRUE(encoder.StartChild(
      L"\"" + GetAppFolder() +
      L"redir_child.exe\" forever \"== Sorry, this file format is not recognized/supported ==\""));
  DWORD late = encoder.m_pi.dwProcessId;
  DWORD start = GetTickCount();
  while (!encoder.holding && GetTickCount() - start < 10000) Sleep(10);
  ASSERT_TRUE(encoder.holding);

  std::wstring source = W(videos / "clip.mp4");
  ASSERT_EQ(StartConversion(source, info, encoder, host, app.Path()), kConversionStarted)
      << "identification: " << info.m_nWidth << "x" << info.m_nHeight;
  EXPECT_TRUE(encoder.m_bSucceeded) << "the previous run's result was kept";
  HANDLE lateChild = OpenProcess(PROCESS_TERMINATE, FALSE, late);
  if (lateChild) {
    TerminateProcess(lateChild, 0);
    CloseHandle(lateChild);
  }
  EXPECT_EQ(info.m_nWidth, 1280);
  EXPECT_EQ(info.m_nHeight, 720);
  EXPECT_DOUBLE_EQ(info.m_dFrameRate, 23.976);
  EXPECT_EQ(info.m_nLength, 5);
  EXPECT_EQ(host.outputFolder, W(videos.path()));
  EXPECT_EQ(host.length, 0);
  EXPECT_EQ(host.rangeLow, 0);
  EXPECT_EQ(host.rangeHigh, 99);
  EXPECT_EQ(host.pos, 0);

  std::vector<int> samples;
  ASSERT_TRUE(host.WaitFinished(encoder.m_nPercent, &samples, 240000)) << "no WM_ENCODE_FINISHED";
  EXPECT_TRUE(encoder.m_bSucceeded);
  // Rising percentages along the way.
  ASSERT_GE(samples.size(), 3u);
  for (size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i], samples[i - 1]);
  EXPECT_GE(samples.back(), 90);

  std::string out = videos / "VT_clip.mp4.avi";
  ASSERT_TRUE(fs::exists(out));
  std::vector<AviStream> streams = ReadAviStreams(out);
  ASSERT_GE(streams.size(), 2u);
  EXPECT_EQ(streams[0].type, "vids");
  EXPECT_EQ(streams[0].handler, "XVID");
  EXPECT_EQ(streams[0].widthOrFormat, 720u);
  EXPECT_EQ(streams[1].type, "auds");
  EXPECT_EQ(streams[1].widthOrFormat, 0x55u) << "MP3";
}

TEST_F(Conversion, ATextFileNamedAviIsNotConverted) {
  EXPECT_EQ(StartConversion(W(videos / "fake.avi"), info, encoder, host, app.Path()),
            kConversionNotStarted);
  EXPECT_EQ(info.m_nWidth, 0);
  EXPECT_EQ(encoder.m_pi.dwProcessId, 0u) << "MEncoder never started";
  EXPECT_EQ(host.reinstallMessages, 0);
  EXPECT_FALSE(fs::exists(videos / "VT_fake.avi.avi"));
}

TEST_F(Conversion, MissingProgramsAndUnquotablePaths) {
  AppFolder empty(false);
  EXPECT_EQ(StartConversion(W(videos / "clip.mp4"), info, encoder, host, empty.Path()),
            kConversionNotStarted);
  EXPECT_EQ(host.reinstallMessages, 1) << "string 105";
  EXPECT_EQ(
      StartConversion(W(videos.path()) + L"\\a\" -o \"x.mp4", info, encoder, host, app.Path()),
      kConversionNotStarted);
  EXPECT_EQ(host.reinstallMessages, 1);
}

// The identification's reader, slowed: it holds the first piece of output
// until the run is being stopped, as a reader that has fallen behind its
// child does.
class SlowInfo : public CRedirMediaInfo {
 public:
  SlowInfo() : m_stopAsked(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~SlowInfo() override {
    SetEvent(m_stopAsked);
    ReleaseChildBase();
    CloseHandle(m_stopAsked);
  }
  void ReleaseChild() override {
    if (m_dwThreadId != 0) SetEvent(m_stopAsked);  // a run is being stopped
    CRedirMediaInfo::ReleaseChild();
  }
  void OnChildOutput(const wchar_t* text) override {
    if (m_first.exchange(false)) {
      holding = true;
      WaitForSingleObject(m_stopAsked, 60000);
      holding = false;
    }
    CRedirMediaInfo::OnChildOutput(text);
  }
  std::atomic<bool> holding{false};

 private:
  std::atomic<bool> m_first{true};
  HANDLE m_stopAsked;
};

// MPlayer prints the values and then hangs: the identification gives it up
// after its last wait, and reads the values only once the reader, still
// holding them, has stopped.
TEST_F(Conversion, IdentificationGivenUpReadsTheValuesAfterItsReader) {
  app.Install(L"mplayer.exe", L"encoder_child.exe");
  std::ofstream(videos / "hangs.avi") << "hanging\n";
  SlowInfo slow;
  ASSERT_TRUE(IdentifyVideo(app.Path(), W(videos / "hangs.avi"), slow));
  EXPECT_FALSE(slow.holding) << "the reader still runs";
  EXPECT_EQ(slow.m_dwThreadId, 0u);
  EXPECT_EQ(slow.m_nWidth, 640);
  EXPECT_EQ(slow.m_nHeight, 360);
  EXPECT_EQ(slow.m_nLength, 5);
  HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, slow.m_pi.dwProcessId);
  if (child) {
    EXPECT_EQ(WaitForSingleObject(child, 30000), WAIT_OBJECT_0) << "MPlayer is ended";
    CloseHandle(child);
  }
}

TEST(DemoRedirector, RecordedFailureClearsSucceeded) {
  std::ifstream in(testpaths::Native(std::string(VT_SOURCE_DIR) +
                                     "/tests/support/transcripts/mencoder-broken.txt"),
                   std::ios::binary);
  ASSERT_TRUE(in) << "transcript";
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // In 255-byte pieces, as the redirector reads them, and line by line.
  std::vector<std::vector<std::string>> feeds(2);
  for (size_t i = 0; i < text.size(); i += 255) feeds[0].push_back(text.substr(i, 255));
  for (size_t i = 0, j; i < text.size(); i = j) {
    j = text.find('\n', i);
    j = j == std::string::npos ? text.size() : j + 1;
    feeds[1].push_back(text.substr(i, j - i));
  }
  for (const std::vector<std::string>& feed : feeds) {
    TestHost host;
    CDemoRedirector r;
    r.m_pOwner = host.OwnerWindow();
    for (const std::string& p : feed) r.OnChildOutput(std::wstring(p.begin(), p.end()).c_str());
    EXPECT_FALSE(r.m_bSucceeded) << feed.size() << " pieces";
    r.OnChildOutput(L"\r\n<EXIT>: Child process ended\r\n");
    EXPECT_TRUE(host.WaitFinished(r.m_nPercent, nullptr, 1000));
  }
}

}  // namespace
