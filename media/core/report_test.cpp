// Our programs' texts read by the Encoder's own parsers, and in the form
// MEncoder's and MPlayer's users know.
#include "media/core/report.h"

#include <gtest/gtest.h>

#include "encoder/engine/parsers.h"

namespace media {
namespace {

// Widens byte by byte, which is right for ASCII only; a UTF-8 letter would come out as several
// characters.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// An owner that discards what is posted, for the tests that look only at a parser's fields.
struct Poster : MessagePoster {
  void Post(unsigned) override {}
};

TEST(Report, StatusLinesInMEncodersFormCarryTheirPercent) {
  EncodeProgress p;
  p.positionSeconds = 4.8;
  p.frames = 117;
  p.percent = 98;
  p.framesPerSecond = 23.25;
  p.videoKbps = 839;
  p.audioKbps = 127;
  // The minutes and megabytes were left at their defaults, hence the zeros after Trem.
  EXPECT_EQ(EncodeStatusLine(p),
            "Pos:   4.8s    117f (98%) 23.25fps Trem:   0min   0mb  A-V:0.000 [839:127]\r");
  Poster poster;
  // One and two digits, because the percent is padded inside its bracket: 5 prints as "( 5%)".
  // Each value gets a new parser, so a percent left over from the round before cannot pass the
  // check.
  for (int percent : {0, 5, 11, 99}) {
    EncodeProgressParser parser;
    parser.m_pOwner = &poster;
    p.percent = percent;
    parser.OnPiece(Wide(EncodeStatusLine(p)).c_str());
    EXPECT_EQ(parser.m_nPercent.load(), percent);
    EXPECT_TRUE(parser.m_bSucceeded.load());
  }
  // A tenth of the way, slightly past the end, and a length of zero, which must not be divided by.
  EXPECT_EQ(PercentDone(0.5, 5.0), 10);
  EXPECT_EQ(PercentDone(5.02, 5.0), 100);
  EXPECT_EQ(PercentDone(1.0, 0.0), 0);
}

TEST(Report, ProgressFromTheCounts) {
  // The counts are given in the field order of EncodeCounts: frames, seconds per frame, length,
  // elapsed seconds, video bytes, audio bytes, audio seconds. Reordering that struct would
  // silently change these cases.
  struct Case {
    const char* what;
    EncodeCounts counts;
    const char* line;
  } cases[] = {
      {"nothing written yet",
       {0, 0.04, 10.0, 0.0, 0, 0, 0},
       "Pos:   0.0s      0f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r"},
      // A quarter done in 30 s: 90 s left, the final size four times what
      // is written, each stream's rate over its own length.
      {"a quarter",
       {100, 0.04, 16.0, 30.0, 3 << 20, 1 << 20, 3.9},
       "Pos:   4.0s    100f (25%)  3.33fps Trem:   1min  16mb  A-V:0.000 [6291:2150]\r"},
      {"unknown length: no percent, the size as written",
       {50, 0.04, -1, 2.0, 1 << 20, 0, 0},
       "Pos:   2.0s     50f ( 0%) 25.00fps Trem:   0min   1mb  A-V:0.000 [4194:0]\r"},
      {"past the end: 100 %",
       {260, 0.04, 10.0, 5.0, 0, 0, 0},
       "Pos:  10.4s    260f (100%) 52.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Goes through both functions, so one string checks the arithmetic and the layout. In the
    // quarter case 3 MiB over 4.0 s is 6291 kbit/s, but 1 MiB of sound over its own 3.9 s is 2150.
    // In the last case 10.4 s of 10 counts as wholly done, so no time is left.
    EXPECT_EQ(EncodeStatusLine(MeasureProgress(c.counts)), c.line);
  }
}

// A line whenever the percent moves, else at most every 250 ms; the first
// and the forced ones always.
TEST(Report, StatusLinesAreThrottledButNoPercentIsSkipped) {
  // One throttle serves all the steps, so their order matters: each result depends on the last
  // line that was due.
  ReportThrottle t;
  struct Step {
    int percent;
    uint64_t ms;
    bool force;
    // The line at 10000 is the reference for 10249 (249 ms, refused) and 10250 (250 ms, due),
    // which shows that the refusal at 10100 did not restart the wait. The forced line at 10300
    // does restart it, and a new percent at 10302 is due after only 2 ms.
    bool due;
  } steps[] = {{0, 10000, false, true},  {0, 10100, false, false}, {0, 10249, false, false},
               {0, 10250, false, true},  {1, 10251, false, true},  {1, 10300, true, true},
               {1, 10301, false, false}, {2, 10302, false, true}};
  for (const Step& s : steps) {
    EXPECT_EQ(t.Due(s.percent, s.ms, s.force), s.due) << s.percent << "% at " << s.ms << " ms";
  }
}

TEST(Report, SummaryAndFailureAsTheEncoderReadsThem) {
  // The source length and the elapsed time stay at their defaults, as the summary does not use
  // them. 100 frames of 0.04 s make 4 s, so 500000 bytes are 125000 B/s or 1000 kbit/s.
  EncodeCounts c;
  c.frames = 100;
  c.secondsPerFrame = 0.04;
  c.videoBytes = 500000;
  c.audioBytes = 64000;
  c.audioSeconds = 4.0;
  // One packet and two jumps cover both the singular and the plural wording.
  EXPECT_EQ(
      EncodeSummary(c, true, 1, 2),
      "\nFlushing video frames.\nWriting index...\nWriting header...\n\n"
      "Video stream: 1000.000 kbit/s  (125000 B/s)  size: 500000 bytes  4.000 secs  100 frames\n"
      "\nAudio stream:  128.000 kbit/s  (16000 B/s)  size: 64000 bytes  4.000 secs\n"
      "\nSkipped 1 damaged packet of the source.\n"
      "Timestamps jumped 2 times by more than 10 s: the film was joined up across the jumps.\n");
  // The counts still hold audio bytes here; the flag alone must suppress the line.
  EXPECT_EQ(EncodeSummary(c, false, 0, 0).find("Audio"), std::string::npos);

  Poster poster;
  // Two parsers, so that the failure read by one cannot affect the verdict of the other.
  EncodeProgressParser ok, failed;
  ok.m_pOwner = failed.m_pOwner = &poster;
  ok.OnPiece(Wide(EncodeSummary(c, true, 0, 0)).c_str());
  failed.OnPiece(Wide(FailureText("the MPEG-4 encoder does not start")).c_str());
  EXPECT_TRUE(ok.m_bSucceeded.load());
  EXPECT_FALSE(failed.m_bSucceeded.load());
}

TEST(Report, ConverterFailuresAsTheEncoderReadsThem) {
  // Each text is compared whole and then given to a parser, because an exact wording is worth
  // little if the Encoder does not see a failure in it.
  const struct {
    const char* what;
    std::string text;
    const char* expected;
  } cases[] = {
      {"a source no demuxer reads", CannotOpenSourceText("a.avi", "Invalid data found"),
       "Cannot open \"a.avi\": Invalid data found\n"
       "============ Sorry, this file format is not recognized/supported =============\n"
       "Cannot open demuxer.\n\nExiting...\n"},
      {"a command line it cannot use", EncodeCommandLineText("Unknown option -frobnicate."),
       "Unknown option -frobnicate.\n\nSorry, the command line cannot be used.\n\nExiting...\n"},
  };
  Poster poster;
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, c.expected) << c.what;
    EncodeProgressParser parser;
    parser.m_pOwner = &poster;
    parser.OnPiece(Wide(c.text).c_str());
    EXPECT_FALSE(parser.m_bSucceeded.load()) << c.what;
  }
}

// What the preview player prints, and what the Encoder's preview parser
// makes of it: the start, the position, the end, an output it cannot use.
TEST(Report, PlayerTextsAsTheEncoderReadsThem) {
  EXPECT_EQ(VideoOutLine("direct3d", 1280, 720, 320, 180, "BGRA"),
            "VO: [direct3d] 1280x720 => 320x180 BGRA\n");
  // The times are shown to a tenth but their difference to a thousandth, so 12.34 and 12.3 look
  // equal while A-V reads 0.040.
  EXPECT_EQ(PlayStatusLine(true, 12.34, 12.3, 296),
            "A:  12.3 V:  12.3 A-V:  0.040 ct:  0.000  296/ 296 ??% ??% ??,?% 0 0 \r");
  // Without sound the line starts at "V:", and 3.96 is rounded up to 4.0.
  EXPECT_EQ(PlayStatusLine(false, 0, 3.96, 99), "V:   4.0   99/  99 ??% ??% ??,?% 0 0 \r");
  EXPECT_EQ(PlayEndText(PlayEnd::kQuit), "\n\nExiting... (Quit)\n");
  EXPECT_EQ(PlayEndText(PlayEnd::kEndOfFile), "\n\nExiting... (End of file)\n");
  EXPECT_EQ(
      PlayCannotOpenText("x.avi", "no video"),
      "Cannot open file 'x.avi': no video\nFailed to open x.avi.\n\nExiting... (End of file)\n");
  EXPECT_EQ(PlayNoVideoText("no decoder for vp9"),
            "Cannot find codec for video: no decoder for vp9\nVideo: no video\n\n"
            "Exiting... (End of file)\n");
  EXPECT_EQ(PlayOutputFailedText("gl", "the device was lost"),
            "\n[gl] the device was lost\n\nExiting...\n");
  EXPECT_EQ(PlayCommandLineText("Unknown option -x."),
            "Unknown option -x.\n\nExiting... (error parsing command line)\n");

  // Keeps the messages in order, so that the test can also notice one posted too often.
  struct Counter : MessagePoster {
    std::vector<unsigned> posted;
    void Post(unsigned message) override { posted.push_back(message); }
  } owner;
  PreviewParser parser;
  parser.m_pOwner = &owner;
  parser.OnPiece(Wide(VideoOutLine("gl", 640, 360, 320, 180, "RGBA")).c_str());
  EXPECT_TRUE(parser.m_bVideoOutputOpened.load());
  // The position is the whole seconds, cut and not rounded: 12.3 gives 12 and 61.9 gives 61, with
  // no carry into minutes.
  for (double seconds : {1.0, 12.3, 61.9}) {
    parser.OnPiece(Wide(PlayStatusLine(true, seconds, seconds, 10)).c_str());
    EXPECT_EQ(parser.m_nPosition.load(), int(seconds)) << seconds;
  }
  // The line without sound has no "A:" part in front, and its position must be found all the same.
  parser.OnPiece(Wide(PlayStatusLine(false, 0, 7.2, 10)).c_str());
  EXPECT_EQ(parser.m_nPosition.load(), 7);
  EXPECT_TRUE(parser.m_bVideoOutputUsable.load());
  // Exactly one message after the output line and four status lines: the start is announced once.
  // This has to be checked before the second parser is used, which shares the owner.
  EXPECT_EQ(owner.posted, std::vector<unsigned>{WM_PREVIEW_STARTED});

  PreviewParser refused;
  refused.m_pOwner = &owner;
  refused.OnPiece(Wide(kVideoOutFailedText).c_str());
  EXPECT_FALSE(refused.m_bVideoOutputUsable.load());
  EXPECT_FALSE(refused.m_bVideoOutputOpened.load());
}

TEST(Report, IdentificationReadByTheEncoder) {
  MediaInfo m;
  m.fileName = "clip.mp4";
  m.hasVideo = m.hasAudio = true;
  m.videoFormat = "H264";
  m.width = 1280;
  m.height = 720;
  // 23.97602... is printed with three decimals, so the value read back is compared with 23.976 and
  // not with this fraction.
  m.framesPerSecond = 24000.0 / 1001;
  m.length = 5.0;
  // The bit rates, codecs and audio fields are left unset; their lines are still printed and must
  // not disturb the parser.
  std::string text = IdentifyReport(m);
  EXPECT_NE(text.find("ID_VIDEO_FPS=23.976\n"), std::string::npos);
  EXPECT_NE(text.find("ID_LENGTH=5.00\n"), std::string::npos);
  IdentificationValues v;
  ParseIdentificationText(Wide(text), &v);
  EXPECT_EQ(v.width, 1280);
  EXPECT_EQ(v.height, 720);
  EXPECT_DOUBLE_EQ(v.frameRate, 23.976);
  EXPECT_EQ(v.length, 5);

  // No length known: no ID_LENGTH line, so the Encoder calls it unsupported.
  m.length = -1;
  // A new object, so that a length of 0 cannot be hidden by the 5 read before. The width shows
  // that the rest of the report is still understood.
  IdentificationValues none;
  ParseIdentificationText(Wide(IdentifyReport(m)), &none);
  EXPECT_EQ(none.length, 0);
  EXPECT_EQ(none.width, 1280);
}

}  // namespace
}  // namespace media
