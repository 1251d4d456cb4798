// Our mplayer.exe's preview under Wine (on Xvfb): inside a window of ours as
// the Encoder runs it, each output showing the clip's frames or failing with
// the text the Encoder reads, and ending with its parent window.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/probe.h"
#include "tests/support/soundcard.h"
#include "tests/support/testpaths.h"
#include "tests/support/tones.h"
#include "tests/support/unixrun.h"
#include "tests/support/wintest.h"

namespace {

const wchar_t kPlayerName[] = L"MPlayer - The Movie Player";

// A plain window standing for the Encoder's preview area.
class Host {
 public:
  Host() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PreviewHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    m_window = CreateWindowExW(WS_EX_TOPMOST, L"PreviewHost", L"preview host",
                               WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 320, 180, nullptr,
                               nullptr, wc.hInstance, nullptr);
  }
  ~Host() {
    if (IsWindow(m_window)) DestroyWindow(m_window);
  }
  HWND window() const { return m_window; }
  // Handles this thread's messages for `ms` or until `done`.
  bool Pump(
      DWORD ms, const std::function<bool()>& done = [] { return false; }) {
    DWORD start = GetTickCount();
    do {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
    return done();
  }
  // What the X server shows of the window.
  std::vector<uint32_t> Picture() const {
    RECT r;
    GetWindowRect(m_window, &r);
    return probe::ScreenPixels(r);
  }
  // The picture once `shown` says the player's pictures are in it, or after
  // 10 s: on a busy machine the first ones can come well after its window.
  std::vector<uint32_t> PictureOnce(
      const std::function<bool(const std::vector<uint32_t>&)>& shown) {
    std::vector<uint32_t> picture;
    for (DWORD start = GetTickCount();;) {
      Pump(250);
      picture = Picture();
      if (shown(picture) || GetTickCount() - start > 10000) return picture;
    }
  }

 private:
  HWND m_window = nullptr;
};

// The player run in the background as the Encoder runs it.
struct PlayerRun {
  wintest::RunResult result;
  std::atomic<bool> ended{false};
  bool started = false;
  std::thread thread;
  PlayerRun(HWND parent, const std::string& output,
            const std::string& fixture = "media/motion.mp4") {
    std::string args = "-font \"C:\\windows\\Fonts\\gulim.ttc\" -vo " + output +
                       " -vf scale -subcp cp949 -osdlevel 0 -wid " +
                       std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(parent))) +
                       " \"" + testpaths::Fixture(fixture) + "\"";
    thread = std::thread([this, args] {
      started = wintest::RunCapture(wintest::ExeDir() + "bin\\mplayer.exe", args, &result, 60000);
      ended = true;
    });
  }
  ~PlayerRun() {
    if (thread.joinable()) thread.join();
  }
};

class PreviewOutputs : public ::testing::TestWithParam<const char*> {};

TEST_P(PreviewOutputs, ShowTheClipsFramesAndEndWithTheirWindow) {
  Host host;
  ASSERT_NE(host.window(), nullptr);
  PlayerRun run(host.window(), GetParam());
  HWND player = nullptr;
  ASSERT_TRUE(host.Pump(15000, [&] {
    player = FindWindowExW(host.window(), nullptr, kPlayerName, kPlayerName);
    return player != nullptr || run.ended;
  })) << run.result.output;
  ASSERT_NE(player, nullptr) << run.result.output;
  auto white = [](const std::vector<uint32_t>& picture) {
    return int(std::count(picture.begin(), picture.end(), 0xFFFFFFu));
  };
  // The clip's colours, not our white background; then moving pictures.
  std::vector<uint32_t> first = host.PictureOnce(
      [&](const std::vector<uint32_t>& p) { return white(p) < int(p.size()) / 4; });
  host.Pump(1000);
  std::vector<uint32_t> second = host.Picture();
  ASSERT_EQ(second.size(), 320u * 180);
  EXPECT_GT(probe::Differing(first, second), 1000);
  EXPECT_LT(white(second), int(second.size()) / 4);

  DestroyWindow(host.window());
  EXPECT_TRUE(host.Pump(10000, [&] { return run.ended.load(); }))
      << "the player outlived its window";
  run.thread.join();
  EXPECT_NE(run.result.out.find(std::string("VO: [") + GetParam() + "] 640x360 => 320x180"),
            std::string::npos)
      << run.result.out;
  EXPECT_NE(run.result.out.find("V:   1."), std::string::npos) << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(Outputs, PreviewOutputs, ::testing::Values("direct3d", "gl", "gl2"));

// The lyrics: with the SAMI file beside the clip (its name with .smi), the
// cue stands in the lower part of the picture, white letters with a dark
// outline as the conversion burns them in; without it only the clip's even
// colour shows.
TEST(PreviewLyrics, TheSamiFileBesideTheClipIsShownAsTheConversionDrawsIt) {
  struct Case {
    const char* clip;
    bool lyrics;
  } cases[] = {
      // 가사 폴더.v2/노래.mp4
      {"preview/\xEA\xB0\x80\xEC\x82\xAC \xED\x8F\xB4\xEB\x8D\x94.v2/"
       "\xEB\x85\xB8\xEB\x9E\x98.mp4",
       true},
      {"preview/plain/\xEB\x85\xB8\xEB\x9E\x98.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lyrics ? "with its SAMI file" : "without");
    Host host;
    PlayerRun run(host.window(), "direct3d", c.clip);
    ASSERT_TRUE(host.Pump(15000, [&] {
      return FindWindowExW(host.window(), nullptr, kPlayerName, kPlayerName) != nullptr ||
             run.ended;
    })) << run.result.output;
    auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
    // Pixels of the upper half (above any lyrics) not in the clip's even colour.
    auto upperOffOf = [&](const std::vector<uint32_t>& picture) {
      int off = 0;
      for (size_t i = 0; i < picture.size() && i < 90u * 320; ++i) {
        int r = channel(picture[i], 16), g = channel(picture[i], 8), b = channel(picture[i], 0);
        off += std::abs(r - 0x40) > 24 || std::abs(g - 0x60) > 24 || std::abs(b - 0x80) > 24;
      }
      return off;
    };
    // The first picture, then the picture a second later (the cue starts at 0.2 s).
    host.PictureOnce([&](const std::vector<uint32_t>& p) { return upperOffOf(p) == 0; });
    host.Pump(1000);
    std::vector<uint32_t> picture = host.Picture();
    ASSERT_EQ(picture.size(), 320u * 180);
    if (c.lyrics) {
      wintest::Capture shot;
      shot.width = 320;
      shot.height = 180;
      shot.pixels = picture;
      std::string path = wintest::FromUnixPath(std::string(VT_SOURCE_DIR) +
                                               "/build/screenshots/preview-lyrics.bmp");
      wintest::MakeFoldersFor(path);
      wintest::SaveBmp(shot, path);
    }
    int white = 0, dark = 0;
    for (size_t i = 135u * 320; i < picture.size(); ++i) {
      int r = channel(picture[i], 16), g = channel(picture[i], 8), b = channel(picture[i], 0);
      white += std::min({r, g, b}) > 200;
      dark += std::max({r, g, b}) < 40;
    }
    if (c.lyrics) {
      EXPECT_GT(white, 150);
      EXPECT_GT(dark, 150);
    } else {
      EXPECT_EQ(white, 0);
      EXPECT_EQ(dark, 0);
    }
    DestroyWindow(host.window());
    EXPECT_TRUE(host.Pump(10000, [&] { return run.ended.load(); }));
    run.thread.join();
    // With what the player said: its status lines count the pictures shown.
    EXPECT_EQ(upperOffOf(picture), 0) << "the clip's colour above the lyrics\n" << run.result.out;
    EXPECT_EQ(run.result.out.find("SUB: Read 1 subtitles") != std::string::npos, c.lyrics)
        << run.result.out;
  }
}

// What each output's preview plays, heard from the sound card: the clip's
// ladder of tones (300 Hz + 100 Hz a second) from its start, in order, a step
// a second, to its end, and silence then; its clock is the sound device's
// (the status lines give "A:").
class PreviewSound : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!soundcard::ServerAvailable())
      GTEST_SKIP() << "no sound server to listen to: run it under ctest-win.sh (make test-win)";
  }
};

TEST_P(PreviewSound, TheClipIsHeardInOrderToItsEndAndThenNothing) {
  std::vector<double> ladder;
  for (int k = 0; k < 5; ++k) ladder.push_back(300 + 100 * k);
  Host host;
  soundcard::Recording rec;
  ASSERT_TRUE(rec.Start()) << "parec does not record";
  double started = rec.Seconds();
  PlayerRun run(host.window(), GetParam(), "media/ladder5.mp4");
  ASSERT_TRUE(host.Pump(30000, [&] { return run.ended.load(); })) << "the 5 s clip did not end";
  double ended = rec.Seconds();
  host.Pump(800);
  std::vector<float> heard = rec.Stop();
  run.thread.join();

  std::vector<tones::Step> steps = tones::HeardSteps(heard, soundcard::kRate, ladder);
  ASSERT_EQ(steps.size(), ladder.size()) << tones::Describe(steps);
  EXPECT_GT(steps.front().start, started);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].tone, int(i)) << tones::Describe(steps);
    EXPECT_NEAR(tones::Sounding(steps[i]), 1.0, 0.15) << i << ": " << tones::Describe(steps);
  }
  EXPECT_NEAR(tones::MeanSounding(steps, 0, steps.size()), 1.0, 0.05) << tones::Describe(steps);
  // Nothing after the file's sound, and nothing once the player has ended.
  double last = tones::LastSound(heard, soundcard::kRate);
  EXPECT_LT(last, steps.back().end + 0.3) << tones::Describe(steps);
  EXPECT_LT(last, ended + 0.3) << tones::Describe(steps);
  EXPECT_NE(run.result.out.find("A:"), std::string::npos) << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(Outputs, PreviewSound, ::testing::Values("direct3d", "gl", "gl2"));

TEST(PreviewOutputs, AnOutputWeDoNotHaveFailsAsMPlayerSays) {
  Host host;
  PlayerRun run(host.window(), "xv");
  host.Pump(15000, [&] { return run.ended.load(); });
  run.thread.join();
  EXPECT_EQ(run.result.exitCode, 1u);
  EXPECT_NE(run.result.out.find("Error opening/initializing the selected video_out (-vo) device."),
            std::string::npos)
      << run.result.out;
}

}  // namespace
