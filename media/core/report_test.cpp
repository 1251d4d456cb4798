// Our programs' texts read by the Encoder's own parsers, and in the form
// MEncoder's and MPlayer's users know.
#include "media/core/report.h"

#include <gtest/gtest.h>

#include "encoder/engine/parsers.h"

namespace media {
namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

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
  EXPECT_EQ(EncodeStatusLine(p),
            "Pos:   4.8s    117f (98%) 23.25fps Trem:   0min   0mb  A-V:0.000 [839:127]\r");
  Poster poster;
  for (int percent : {0, 5, 11, 99}) {
    EncodeProgressParser parser;
    parser.m_pOwner = &poster;
    p.percent = percent;
    parser.OnPiece(Wide(EncodeStatusLine(p)).c_str());
    EXPECT_EQ(parser.m_nPercent.load(), percent);
    EXPECT_TRUE(parser.m_bSucceeded.load());
  }
  EXPECT_EQ(PercentDone(0.5, 5.0), 10);
  EXPECT_EQ(PercentDone(5.02, 5.0), 100);
  EXPECT_EQ(PercentDone(1.0, 0.0), 0);
}

TEST(Report, IdentificationReadByTheEncoder) {
  MediaInfo m;
  m.fileName = "clip.mp4";
  m.hasVideo = m.hasAudio = true;
  m.videoFormat = "H264";
  m.width = 1280;
  m.height = 720;
  m.framesPerSecond = 24000.0 / 1001;
  m.length = 5.0;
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
  IdentificationValues none;
  ParseIdentificationText(Wide(IdentifyReport(m)), &none);
  EXPECT_EQ(none.length, 0);
  EXPECT_EQ(none.width, 1280);
}

}  // namespace
}  // namespace media
