// The encoder's parsers on the recorded output of the real MPlayer and
// MEncoder, fed piece by piece, and cut at every possible place.
#include "encoder/engine/parsers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/testpaths.h"

namespace {

std::wstring Transcript(const std::string& name) {
  std::ifstream in(
      testpaths::Native(std::string(VT_SOURCE_DIR) + "/tests/support/transcripts/" + name),
      std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return std::wstring(bytes.begin(), bytes.end());  // the transcripts are ASCII
}

// Feeds text in pieces of at most 255 characters, as the redirector would.
template <typename Parser>
void Feed(Parser& parser, const std::wstring& text, size_t piece = 255) {
  for (size_t i = 0; i < text.size(); i += piece) parser.OnPiece(text.substr(i, piece).c_str());
}

struct RecordingPoster : MessagePoster {
  std::vector<unsigned> posted;
  void Post(unsigned message) override { posted.push_back(message); }
};

TEST(Identification, RealTranscripts) {
  struct Case {
    const char* file;
    int width, height, length;
    double fps;
  };
  for (const Case& c : {Case{"mplayer-identify-good.txt", 1280, 720, 5, 23.976},
                        Case{"mplayer-identify-odd.txt", 800, 480, 3, 50.0},
                        Case{"mplayer-identify-broken.txt", 0, 0, 0, 0.0}}) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{255}}) {
      MediaInfoParser p;
      p.Reset();
      Feed(p, Transcript(c.file), piece);
      EXPECT_FALSE(p.m_bEnded);
      p.OnPiece(kChildEndedText);
      EXPECT_TRUE(p.m_bEnded);
      p.ParseIdentification();
      EXPECT_EQ(p.m_nWidth, c.width) << c.file;
      EXPECT_EQ(p.m_nHeight, c.height) << c.file;
      EXPECT_EQ(p.m_nLength, c.length) << c.file;
      EXPECT_DOUBLE_EQ(p.m_dFrameRate, c.fps) << c.file;
    }
  }
}

TEST(Identification, ValueRules) {
  struct Case {
    const wchar_t* text;
    IdentificationValues want;
  };
  const Case cases[] = {
      {L"ID_VIDEO_WIDTH=640\nID_VIDEO_HEIGHT=352\nID_VIDEO_FPS=23.976\nID_LENGTH=5400.12\n",
       {5400, 640, 352, 23.976}},
      {L"ID_VIDEO_WIDTH=12345\nID_VIDEO_FPS=25.000\n", {0, 1234, 0, 25.0}},  // 4 characters
      {L"ID_VIDEO_WIDTH=640\nID_VIDEO_FPS=25\n", {0, 640, 0, 0.0}},          // no "." after the key
      {L"ID_LENGTH=12\nID_VIDEO_WIDTH=  64\n", {0, 64, 0, 0.0}},             // no "." at all
      {L"ID_VIDEO_WIDTH=abc\nID_LENGTH=7.5\n", {7, 0, 0, 0.0}},
      {L"ID_VIDEO_HEIGHT=480\nID_VIDEO_HEIGHT=720\n", {0, 0, 480, 0.0}},  // the first occurrence
  };
  for (const Case& c : cases) {
    IdentificationValues v;
    ParseIdentificationText(c.text, &v);
    EXPECT_EQ(v.width, c.want.width) << c.text;
    EXPECT_EQ(v.height, c.want.height) << c.text;
    EXPECT_EQ(v.length, c.want.length) << c.text;
    EXPECT_DOUBLE_EQ(v.frameRate, c.want.frameRate) << c.text;
  }
}

TEST(EncodeProgress, RealConversionAtEveryCut) {
  std::wstring good = Transcript("mencoder-good.txt");
  ASSERT_GT(good.size(), 1000u);
  // Cut in two at every position: the percent only ever rises, ends at the
  // last two-digit report, and success is never cleared.
  for (size_t cut = 0; cut <= good.size(); cut += 1) {
    RecordingPoster owner;
    EncodeProgressParser p;
    p.m_pOwner = &owner;
    p.OnPiece(good.substr(0, cut).c_str());
    p.OnPiece(good.substr(cut).c_str());
    ASSERT_TRUE(p.m_bSucceeded) << cut;
    ASSERT_TRUE(owner.posted.empty());
    if (cut == good.size()) {
      p.OnPiece(kChildEndedText);
      EXPECT_EQ(owner.posted, std::vector<unsigned>{WM_ENCODE_FINISHED});
    }
  }
  // Fed in 255-character pieces the percentages rise to 98 (100% is not read).
  RecordingPoster owner;
  EncodeProgressParser p;
  p.m_pOwner = &owner;
  int last = 0;
  bool rising = true;
  for (size_t i = 0; i < good.size(); i += 255) {
    p.OnPiece(good.substr(i, 255).c_str());
    rising = rising && p.m_nPercent >= last;
    last = p.m_nPercent;
  }
  EXPECT_TRUE(rising);
  EXPECT_EQ(last, 98);
}

TEST(EncodeProgress, PercentForms) {
  struct Case {
    const wchar_t* piece;
    int want;
  };
  for (const Case& c : {Case{L"Pos: 1.0s 24f (11%) 40fps", 11}, Case{L"Pos: 0.2s 5f ( 5%)", 5},
                        Case{L"Pos: 5.0s 120f (100%)", 42}, Case{L"(", 42}, Case{L"11%)", 42},
                        Case{L"no status", 42}, Case{L"(x) 7%", 42}}) {
    RecordingPoster owner;
    EncodeProgressParser p;
    p.m_pOwner = &owner;
    p.m_nPercent = 42;
    p.OnPiece(c.piece);
    EXPECT_EQ(p.m_nPercent, c.want) << c.piece;
  }
  // A status line cut right after "(" leaves the percent as it was.
  RecordingPoster owner;
  EncodeProgressParser p;
  p.m_pOwner = &owner;
  p.m_nPercent = 30;
  p.OnPiece(L"Pos: 2.0s 48f (");
  EXPECT_EQ(p.m_nPercent, 30);
  p.OnPiece(L"41%) 40.1fps");
  EXPECT_EQ(p.m_nPercent, 30);
}

TEST(EncodeProgress, FailureTexts) {
  std::wstring broken = Transcript("mencoder-broken.txt");
  // The recorded failure, cut in two at every position: "Sorry," and
  // "Cannot open demuxer." stand on different lines, so one of them always
  // stands after the first character of a piece.
  RecordingPoster owner;
  for (size_t cut = 0; cut <= broken.size(); ++cut) {
    EncodeProgressParser p;
    p.m_pOwner = &owner;
    p.OnPiece(broken.substr(0, cut).c_str());
    p.OnPiece(broken.substr(cut).c_str());
    ASSERT_FALSE(p.m_bSucceeded) << cut;
  }

  struct Case {
    const wchar_t* piece;
    bool succeeded;
  };
  for (const Case& c :
       {Case{L"Cannot open demuxer.\n", true}, Case{L"\nCannot open demuxer.", false},
        Case{L"Sorry, this file", true}, Case{L"== Sorry, this file", false}}) {
    EncodeProgressParser q;
    q.m_pOwner = &owner;
    q.OnPiece(c.piece);
    EXPECT_EQ(q.m_bSucceeded, c.succeeded) << c.piece;
  }
  // With no owner window nothing is parsed.
  EncodeProgressParser none;
  none.OnPiece(L"\nCannot open demuxer. (12%) <EXIT>");
  EXPECT_TRUE(none.m_bSucceeded);
  EXPECT_EQ(none.m_nPercent, 0);
}

TEST(Preview, VideoOutputPositionAndEnd) {
  RecordingPoster owner;
  PreviewParser p;
  p.m_pOwner = &owner;
  p.OnPiece(L"VO: [direct3d] 640x352 => 640x352 Planar YV12\n");
  p.OnPiece(L"VO: [direct3d] again\n");
  EXPECT_EQ(owner.posted, std::vector<unsigned>{WM_PREVIEW_STARTED}) << "once per run";
  p.OnPiece(L"A:   1.2 V:  12.5 A-V: 0.0");
  EXPECT_EQ(p.m_nPosition, 12);
  EXPECT_TRUE(p.CollectedText().empty());
  p.OnPiece(L"A:   0.0 V:   0.0 A-V");
  EXPECT_EQ(p.m_nPosition, 12) << "0 is not stored";
  EXPECT_TRUE(p.CollectedText().empty()) << "but the text is emptied";
  p.OnPiece(kChildEndedText);
  EXPECT_TRUE(p.m_bEnded);
  EXPECT_EQ(owner.posted.back(), WM_PREVIEW_FINISHED);

  // "VO: [" split between pieces is still seen once.
  RecordingPoster owner2;
  PreviewParser q;
  q.m_pOwner = &owner2;
  q.OnPiece(L"VO");
  q.OnPiece(L": [gl] ok");
  EXPECT_EQ(owner2.posted, std::vector<unsigned>{WM_PREVIEW_STARTED});
}

// The window reads a parser's flags when it handles the parser's message (the
// preview's end is taken only when "ended" is seen): each flag is set before
// the message that reports it is posted.
TEST(ReaderMessages, FlagsAreSetBeforeTheirMessage) {
  struct FlagPoster : MessagePoster {
    std::function<bool(unsigned)> flag;
    std::vector<std::pair<unsigned, bool>> posted;
    void Post(unsigned message) override { posted.push_back({message, flag(message)}); }
  };
  using Seen = std::vector<std::pair<unsigned, bool>>;

  FlagPoster window;
  PreviewParser player;
  window.flag = [&](unsigned m) {
    return m == WM_PREVIEW_STARTED ? player.m_bVideoOutputOpened.load() : player.m_bEnded.load();
  };
  player.m_pOwner = &window;
  player.OnPiece(L"VO: [gl] 640x360 => 640x360 Packed BGR24\n");
  player.OnPiece(kChildEndedText);
  EXPECT_EQ(window.posted, (Seen{{WM_PREVIEW_STARTED, true}, {WM_PREVIEW_FINISHED, true}}));

  // A failure and the end in one piece: the failure is seen with the end.
  FlagPoster owner;
  EncodeProgressParser encoder;
  owner.flag = [&](unsigned) { return !encoder.m_bSucceeded.load(); };
  encoder.m_pOwner = &owner;
  encoder.OnPiece(L"\nCannot open demuxer.\r\n<EXIT>: Child process ended\r\n");
  EXPECT_EQ(owner.posted, (Seen{{WM_ENCODE_FINISHED, true}}));
}

TEST(Preview, VideoOutputFailuresAndNoOwner) {
  RecordingPoster owner;
  PreviewParser p;
  p.m_pOwner = &owner;
  p.OnPiece(L"Error opening/initializing the selected video_out (-vo) device.\n");
  EXPECT_FALSE(p.m_bVideoOutputUsable);
  PreviewParser q;
  q.m_pOwner = &owner;
  q.OnPiece(L"Could not find matching colorspace - retrying");
  EXPECT_FALSE(q.m_bVideoOutputUsable);

  // A failed run's text must not condemn the next video output.
  p.Reset();
  EXPECT_TRUE(p.m_bVideoOutputUsable);
  EXPECT_TRUE(p.CollectedText().empty());
  p.OnPiece(L"VO: [gl] 640x360\n");
  EXPECT_TRUE(p.m_bVideoOutputUsable);
  EXPECT_TRUE(p.m_bVideoOutputOpened);

  PreviewParser none;
  none.OnPiece(L"VO: [x] Could not find matching colorspace V: 5.0 <EXIT>");
  EXPECT_TRUE(none.m_bVideoOutputUsable);
  EXPECT_FALSE(none.m_bVideoOutputOpened);
  EXPECT_FALSE(none.m_bEnded);
  EXPECT_EQ(none.m_nPosition, 0);
}

}  // namespace
