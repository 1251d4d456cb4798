// Our bin\mplayer.exe and bin\mencoder.exe under Wine, on clips made by
// ffmpeg, run with the command lines the Encoder writes; what they write is
// checked with Debian's ffprobe and ffmpeg and read by the Encoder's parsers.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "encoder/engine/command.h"
#include "encoder/engine/parsers.h"
#include "tests/support/probe.h"
#include "tests/support/testpaths.h"
#include "tests/support/unixrun.h"
#include "tests/support/wintest.h"

namespace {

// A space and a dot in the folder's name besides the Hangul: the command line has to quote the
// path, and the extension's dot is not the path's only one.
const std::string kKoreanFolder =
    "\xEB\x85\xB8\xEB\x9E\x98 \xED\x8F\xB4\xEB\x8D\x94.v1";  // 노래 폴더.v1
const std::string kKoreanName = "\xEB\x85\xB8\xEB\x9E\x98";  // 노래

std::string Narrow(const std::wstring& w) { return unixrun::Narrow(w); }

// Runs a whole command line as the Encoder writes it ("\"exe\" args").
wintest::RunResult RunCommand(const std::wstring& line) {
  // The line opens with a quote, so the search from 1 finds the one that closes the program's
  // path. For "a.exe" -x that is position 6: substr(1, 5) is a.exe, and substr(8), past the quote
  // and the space, is -x.
  size_t close = line.find(L'"', 1);
  wintest::RunResult r;
  // EXPECT rather than ASSERT, as a function that returns a value cannot hold gtest's fatal
  // checks; after a failure `r` is returned as it stands.
  EXPECT_TRUE(wintest::RunCapture(Narrow(line.substr(1, close - 1)), Narrow(line.substr(close + 2)),
                                  &r, 150000))
      << Narrow(line);
  return r;
}

std::wstring AppFolder() { return wintest::Utf8ToWide(wintest::ExeDir()); }

// Gives the output twice: widened for the parser as the result, and as bytes in `r` for plain
// searches.
std::wstring Identify(const std::string& fixture, wintest::RunResult* r) {
  *r = RunCommand(
      IdentifyCommand(AppFolder(), wintest::Utf8ToWide(testpaths::Fixture("media/" + fixture))));
  return unixrun::Widen(r->out);
}

// The parser gets an owner to post to, but the tests read its fields instead, so the messages are
// dropped.
struct Poster : MessagePoster {
  void Post(unsigned) override {}
};

TEST(MplayerIdentify, ClipsOfManyKinds) {
  struct Case {
    std::string file;
    int width, height;
    // Kept as text: it is searched for literally in the output, decimals included, and turned into
    // a number for the parser's value.
    const char* fps;
    int length;
    bool sound;
  } cases[] = {
      {kKoreanFolder + "/" + kKoreanName + ".mp4", 1280, 720, "23.976", 4, true},
      {"nosound.avi", 800, 480, "50.000", 2, false},
      {"odd.mkv", 721, 405, "29.970", 2, true},
      {"clip.wmv", 320, 240, "15.000", 2, true},
      {"clip.ts", 352, 288, "25.000", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    wintest::RunResult r;
    std::wstring out = Identify(c.file, &r);
    // Without the carriage returns the search below can end in a line feed, which pins the whole
    // value: 25.000 would not match 25.0001. `out` was widened earlier and still has them for the
    // parser.
    r.out.erase(std::remove(r.out.begin(), r.out.end(), '\r'), r.out.end());
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.out.find("ID_VIDEO_FPS=" + std::string(c.fps) + "\n"), std::string::npos) << r.out;
    // Compares two truths, so a clip without sound fails the test when an audio line does appear.
    EXPECT_EQ(r.out.find("ID_AUDIO_ID=0") != std::string::npos, c.sound) << r.out;
    EXPECT_NE(r.out.find("ID_EXIT=EOF"), std::string::npos);
    IdentificationValues v;
    ParseIdentificationText(out, &v);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_NEAR(v.frameRate, std::atof(c.fps), 1e-9);
    EXPECT_EQ(v.length, c.length);
  }
  wintest::RunResult r;
  IdentificationValues none;
  // A file that is no film must leave the size and the length at 0.
  ParseIdentificationText(Identify("fake.avi", &r), &none);
  EXPECT_EQ(none.width, 0) << r.out;
  EXPECT_EQ(none.length, 0);
}

// gtest builds a new fixture object for each test, so each has its own folder and no output of one
// can be taken for another's.
class MencoderTest : public ::testing::Test {
 protected:
  // The Encoder's conversion command for `source` at quality Normal.
  std::wstring Command(const std::wstring& source, int width, double fps) {
    // The output and subtitle paths follow from the source's path. The subtitle path is joined
    // straight to the end of the options, so nothing may come between the two.
    ConversionPaths p = MakeConversionPaths(source);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return ConversionCommand(AppFolder(), source, p.outputPath, OutputFrameRate(fps), 1,
                             ScalingText(width), SubtitleOptions(windows) + p.subtitlePath);
  }
  // Conversions run on a copy, because their other paths are derived from the source's. The folder
  // in `to` must exist already: CopyFileW makes none.
  std::wstring Copy(const std::string& fixture, const std::string& to) {
    std::wstring target = wintest::Utf8ToWide(m_dir / to);
    EXPECT_TRUE(CopyFileW(wintest::Utf8ToWide(testpaths::Fixture("media/" + fixture)).c_str(),
                          target.c_str(), FALSE));
    return target;
  }
  wintest::TempDir m_dir;
};

TEST_F(MencoderTest, ConvertsAKoreanClipWithItsSubtitlesAsTheEncoderAsks) {
  ASSERT_TRUE(CreateDirectoryW(wintest::Utf8ToWide(m_dir / kKoreanFolder).c_str(), nullptr));
  std::string base = kKoreanFolder + "\\" + kKoreanName;
  std::wstring source = Copy(kKoreanFolder + "/" + kKoreanName + ".mp4", base + ".mp4");
  Copy(kKoreanFolder + "/" + kKoreanName + ".smi", base + ".smi");
  std::wstring plain = Copy("still.mp4", "still.mp4");  // the same picture, no SAMI file

  for (const std::wstring& file : {source, plain}) {
    wintest::RunResult r = RunCommand(Command(file, 1280, 23.976));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EncodeProgressParser parser;
    Poster poster;
    parser.m_pOwner = &poster;
    int highest = 0;
    std::wstring text = unixrun::Widen(r.out);
    // Cuts the output after each carriage return, which stays with its piece: "a\rb\r" gives "a\r"
    // and "b\r", then `at` is 4, the size, and the loop ends.
    for (size_t at = 0; at < text.size(); at = text.find(L'\r', at) + 1) {
      parser.OnPiece(text.substr(at, text.find(L'\r', at) - at + 1).c_str());
      highest = std::max(highest, parser.m_nPercent.load());
      // Text after the last carriage return was the final piece. Without this break npos + 1 would
      // wrap to 0 and the loop would start over.
      if (text.find(L'\r', at) == std::wstring::npos) break;
    }
    EXPECT_TRUE(parser.m_bSucceeded.load());
    EXPECT_GE(highest, 90) << r.out;
  }
  std::wstring output = MakeConversionPaths(source).outputPath;
  probe::StreamInfo info(output);
  EXPECT_EQ(info.Count("codec_type"), 2u);
  EXPECT_EQ(info.Get("codec_name", 0), "mpeg4");
  EXPECT_EQ(info.Get("codec_tag_string", 0), "XVID");
  // 1280x720 brought to 720 wide would be 405 high, an odd number; the file is expected to have
  // the 404 below it.
  EXPECT_EQ(info.Get("width"), "720");
  EXPECT_EQ(info.Get("height"), "404");
  EXPECT_EQ(info.Get("r_frame_rate", 0), "24000/1001");  // 23.976 to three decimals
  EXPECT_EQ(info.Get("codec_name", 1), "mp3");
  EXPECT_EQ(info.Get("bit_rate", 1), "128000");
  EXPECT_NEAR(info.Duration(), 4.0, 0.1);

  // The cue (1 s to 3 s) stands in the lower part of the picture at 2 s,
  // nowhere before it, and the upper part is untouched.
  std::wstring plainOut = MakeConversionPaths(plain).outputPath;
  // A quarter of the 404 lines is 101, at one byte a pixel, hence 720 * 101. The same band of the
  // clip without subtitles is the reference; -1 marks bands of unequal size.
  auto apart = [&](double seconds, const char* band) {
    std::string a = probe::Band(output, seconds, band), b = probe::Band(plainOut, seconds, band);
    EXPECT_EQ(a.size(), 720u * 101) << seconds;
    return a.size() == b.size() ? probe::PixelsApart(a, b) : -1;
  };
  EXPECT_GT(apart(2.0, probe::kLowerQuarter), 300);
  // Before the cue both conversions were given the same pictures, so no difference is allowed; at
  // 2 s the upper quarter has a small allowance.
  EXPECT_EQ(apart(0.5, probe::kLowerQuarter), 0);
  EXPECT_LT(apart(2.0, probe::kUpperQuarter), 20);
}

TEST_F(MencoderTest, AClipWithoutSoundAboveThirtyFramesGivesAFileWithoutSound) {
  std::wstring source = Copy("nosound.avi", "nosound.avi");
  wintest::RunResult r = RunCommand(Command(source, 800, 50.0));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  probe::StreamInfo info(MakeConversionPaths(source).outputPath);
  EXPECT_EQ(info.Count("codec_type"), 1u);
  EXPECT_EQ(info.Get("r_frame_rate"), "30000/1001");  // 29.970
  // 800x480 at 720 wide: 480 * 720 / 800 = 432, with nothing to round.
  EXPECT_EQ(info.Get("width"), "720");
  EXPECT_EQ(info.Get("height"), "432");
}

TEST_F(MencoderTest, WhatCannotBeReadFailsAsTheEncoderUnderstands) {
  std::wstring source = Copy("fake.avi", "fake.avi");
  std::wstring output = MakeConversionPaths(source).outputPath;
  wintest::RunResult r = RunCommand(Command(source, 1280, 25.0));
  EXPECT_NE(r.exitCode, 0u);
  EncodeProgressParser parser;
  Poster poster;
  parser.m_pOwner = &poster;
  // The whole output goes in as one piece here; only the verdict matters, not the progress.
  parser.OnPiece(unixrun::Widen(r.out).c_str());
  EXPECT_FALSE(parser.m_bSucceeded.load()) << r.out;
  EXPECT_NE(r.out.find("Cannot open demuxer."), std::string::npos);
  // A source that cannot be opened must leave no output file behind.
  EXPECT_EQ(GetFileAttributesW(output.c_str()), INVALID_FILE_ATTRIBUTES);

  // The other test converts this clip with the same kind of command, so the failure expected here
  // comes from the added option.
  std::wstring line = Command(Copy("still.mp4", "still.mp4"), 1280, 25.0) + L" -pass 2";
  r = RunCommand(line);
  EXPECT_NE(r.exitCode, 0u);
  EXPECT_NE(r.out.find("Unknown option: -pass"), std::string::npos) << r.out;
}

}  // namespace
