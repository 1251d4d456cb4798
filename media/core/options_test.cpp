// Our mencoder.exe and mplayer.exe read the command lines the Encoder writes.
#include "media/core/options.h"

#include <gtest/gtest.h>

#include "encoder/engine/command.h"

namespace media {
namespace {

// Splits a command line the way Windows does for paths (which hold no quote).
std::vector<std::wstring> Split(const std::wstring& line) {
  std::vector<std::wstring> args;
  std::wstring cur;
  // `any` says that an argument has begun, which an empty `cur` cannot: "" in quotes still yields
  // an argument, while a run of spaces yields none.
  bool quoted = false, any = false;
  for (wchar_t c : line) {
    if (c == L'"') {
      // Quotes only switch the meaning of spaces and are dropped, so they may open or close in the
      // middle of an argument.
      quoted = !quoted;
      any = true;
      continue;
    }
    if (c == L' ' && !quoted) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
      continue;
    }
    cur += c;
    any = true;
  }
  // The last argument has no space after it to end it.
  if (any) args.push_back(cur);
  // Needs at least one argument in the line, since erasing from an empty vector is undefined.
  args.erase(args.begin());  // the program
  return args;
}

// A round trip: the line is built by the encoder's own functions and read back by our parser, so a
// change on one side that the other does not follow fails here.
TEST(EncodeOptions, TheEncodersConversionCommand) {
  // The folder has a space, letters outside ASCII and a dot, so the line must be quoted well and
  // the subtitle's name must not be cut at the folder's dot.
  std::wstring src = L"C:\\\uBE44\uB514\uC624 \uD3F4\uB354.v1\\clip.mp4";
  ConversionPaths p = MakeConversionPaths(src);
  // The last two rows stand on either side of the scaling limit: a source 720 wide expects no
  // scaling (0), one 721 wide is brought to 720. The row at 50 frames a second expects 29.97, the
  // others their own rate.
  struct Case {
    int quality;
    int width;
    double fps;
    int kbps;
    int scaleWidth;
    double ofps;
  } cases[] = {{1, 1280, 23.976, 1000, 720, 23.976},
               {0, 720, 50.0, 1200, 0, 29.97},
               {2, 721, 30.0, 800, 720, 30.0}};
  for (const Case& c : cases) {
    std::wstring line = ConversionCommand(L"C:\\Program Files\\Zephra\\", src, p.outputPath,
                                          OutputFrameRate(c.fps), c.quality, ScalingText(c.width),
                                          SubtitleOptions(L"C:\\Windows") + p.subtitlePath);
    EncodeOptions o;
    std::wstring error;
    ASSERT_TRUE(ParseEncodeArgs(Split(line), &o, &error)) << error;
    EXPECT_EQ(o.source, src);
    EXPECT_EQ(o.output, L"C:\\\uBE44\uB514\uC624 \uD3F4\uB354.v1\\VT_clip.mp4.avi");
    EXPECT_DOUBLE_EQ(o.frameRate, c.ofps);
    EXPECT_EQ(o.videoKbps, c.kbps);
    // 120 here, and the 2 threads and text scale of 4 below, differ from the defaults (300, 1 and
    // 3.5), so they can only have come from the command line.
    EXPECT_EQ(o.maxKeyInterval, 120);
    EXPECT_EQ(o.threads, 2);
    EXPECT_EQ(o.fourcc, "XVID");
    EXPECT_EQ(o.scaleWidth, c.scaleWidth);
    EXPECT_EQ(o.audioKbps, 128);
    EXPECT_TRUE(o.volumeNormalise);
    EXPECT_EQ(o.font, L"C:\\Windows\\Fonts\\gulim.ttc");
    // Compared as a number, so the spelling of the name does not matter.
    EXPECT_EQ(CodePageNumber(o.subtitleCodePage), 949u);
    EXPECT_DOUBLE_EQ(o.textScale, 4);
    EXPECT_EQ(o.blur, 2);
    EXPECT_EQ(o.outline, 2);
    EXPECT_EQ(o.subtitles, L"C:\\\uBE44\uB514\uC624 \uD3F4\uB354.v1\\clip.smi");
  }
}

TEST(EncodeOptions, OutputSizeKeepsTheDisplayAspectWithEvenHeights) {
  // The strip shows why there is a minimum: 2 * 720 / 10000 is 0.144, which is cut to 0 and raised
  // to 2. The 4:3 film needs no rounding: 480 * 720 / 640 = 540.
  const struct {
    const char* what;
    int scaleWidth, width, height;
    double pixelAspect;
    int outWidth, outHeight;
  } cases[] = {
      {"1080p to 720 wide: 405 made even", 720, 1920, 1080, 1.0, 720, 404},
      {"a 4:3 film", 720, 640, 480, 1.0, 720, 540},
      {"anamorphic PAL DVD (16:9 in 720x576)", 720, 720, 576, 64.0 / 45, 720, 404},
      {"square pixels of another width", 720, 720, 576, 1.0, 720, 576},
      {"no -xy: the source's size, made even", 0, 1281, 721, 1.0, 1280, 720},
      {"no -xy, a tiny source: at least 2x2", 0, 1, 1, 1.0, 2, 2},
      {"a very wide strip: at least 2 high", 720, 10000, 2, 1.0, 720, 2},
  };
  for (const auto& c : cases) {
    EncodeOptions o;
    o.scaleWidth = c.scaleWidth;
    PictureSize size = OutputSize(o, c.width, c.height, c.pixelAspect);
    EXPECT_EQ(size.width, c.outWidth) << c.what;
    EXPECT_EQ(size.height, c.outHeight) << c.what;
  }
}

TEST(EncodeOptions, WhatWeCannotHonourIsRefusedWithAMessage) {
  // Each row breaks one rule and is otherwise valid, so the refusal can have only that cause. A
  // rate of 0 is refused although it is the field's default, since -ofps starts at 0.001.
  const std::vector<std::vector<std::wstring>> bad = {
      {L"a.avi"},         // no -o
      {L"-o", L"b.avi"},  // no source
      {L"a.avi", L"-o"},  // value missing
      {L"a.avi", L"-o", L"b.avi", L"-ovc", L"lavc"},
      {L"a.avi", L"-o", L"b.avi", L"-oac", L"pcm"},
      {L"a.avi", L"-o", L"b.avi", L"-xvidencopts", L"bitrate=1000:bvhq=1"},
      {L"a.avi", L"-o", L"b.avi", L"-xvidencopts", L"bitrate=fast"},
      {L"a.avi", L"-o", L"b.avi", L"-lameopts", L"vbr=2"},
      {L"a.avi", L"-o", L"b.avi", L"-ofps", L"0"},
      {L"a.avi", L"-o", L"b.avi", L"-ffourcc", L"DIVX5"},
      {L"a.avi", L"-o", L"b.avi", L"-vf", L"crop=10:10"},
      {L"a.avi", L"-o", L"b.avi", L"-af", L"volume=3"},
      {L"a.avi", L"-o", L"b.avi", L"-subcp", L"klingon"},
      {L"a.avi", L"-o", L"b.avi", L"-frobnicate", L"1"},
      {L"a.avi", L"b.avi", L"-o", L"c.avi"},
  };
  for (const auto& args : bad) {
    EncodeOptions o;
    // Fresh for each row: a message left from the row before would satisfy the check that one was
    // given.
    std::wstring error;
    EXPECT_FALSE(ParseEncodeArgs(args, &o, &error)) << args.back();
    EXPECT_FALSE(error.empty()) << args.back();
  }
}

TEST(PlayOptions, IdentificationAndPreviewCommands) {
  PlayOptions o;
  std::wstring error;
  ASSERT_TRUE(ParsePlayArgs(Split(IdentifyCommand(L"C:\\Z\\", L"D:\\a b\\clip.mkv")), &o, &error))
      << error;
  EXPECT_TRUE(o.identify && o.noSound && o.reallyQuiet);
  EXPECT_EQ(o.videoOut, L"null");
  EXPECT_EQ(o.frames, 1);
  EXPECT_EQ(o.file, L"D:\\a b\\clip.mkv");

  // Reuses `o` on purpose of the check at the end: identify was set by the first command and must
  // be false again, since the parser starts from the defaults.
  ASSERT_TRUE(ParsePlayArgs(
      Split(L"mplayer.exe -font \"C:\\Windows\\Fonts\\gulim.ttc\" -vo direct3d -vf scale "
            L"-subcp cp949 -osdlevel 0 -wid 0x1A2b \"D:\\c.avi\""),
      &o, &error))
      << error;
  EXPECT_EQ(o.videoOut, L"direct3d");
  EXPECT_EQ(o.parentWindow, 0x1A2Bu);
  EXPECT_EQ(o.osdLevel, 0);
  EXPECT_TRUE(o.scaleFilter);
  EXPECT_FALSE(o.identify);

  // Three ways to fail: digits followed by a letter, a flag with no file, and an unknown option,
  // which first takes "a.avi" as its value.
  EXPECT_FALSE(ParsePlayArgs({L"-wid", L"12x", L"a.avi"}, &o, &error));
  EXPECT_FALSE(ParsePlayArgs({L"-identify"}, &o, &error));
  EXPECT_FALSE(ParsePlayArgs({L"-nocache", L"a.avi"}, &o, &error));
}

}  // namespace
}  // namespace media
