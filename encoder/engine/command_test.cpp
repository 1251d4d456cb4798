// The two command lines, blank for blank.
#include "encoder/engine/command.h"

#include <gtest/gtest.h>

namespace {

// Each row pins the folder, output and subtitle texts for one source: a plain path, one with
// blanks, one with a full stop in its folder, and a bare name. The file name is not compared
// directly but shows up inside the output path.
TEST(Command, PathsFromTheSource) {
  struct Case {
    const wchar_t* source;
    const wchar_t* folder;
    const wchar_t* output;
    const wchar_t* subtitle;
  };
  const Case cases[] = {
      {L"C:\\Videos\\movie.mkv", L"C:\\Videos", L"C:\\Videos\\VT_movie.mkv.avi",
       L"\"C:\\Videos\\movie.smi\""},
      {L"D:\\a b\\clip.avi", L"D:\\a b", L"D:\\a b\\VT_clip.avi.avi", L"\"D:\\a b\\clip.smi\""},
      {L"C:\\my.videos\\clip", L"C:\\my.videos", L"C:\\my.videos\\VT_clip.avi", L"\"C:\\my.smi\""},
      {L"clip", L"", L"\\VT_clip.avi", L"\".smi\""},
  };
  for (const Case& c : cases) {
    ConversionPaths p = MakeConversionPaths(c.source);
    EXPECT_EQ(p.folder, c.folder);
    EXPECT_EQ(p.outputPath, c.output);
    EXPECT_EQ(p.subtitlePath, c.subtitle);
  }
}

// Both paths must come out quoted, since the program folder contains a blank.
TEST(Command, IdentifyCommand) {
  EXPECT_EQ(IdentifyCommand(L"C:\\Program Files\\Zephra Encoder\\", L"C:\\V\\a.mkv"),
            L"\"C:\\Program Files\\Zephra Encoder\\bin\\mplayer.exe\" -nosound -vo null -frames 1 "
            L"-really-quiet -identify \"C:\\V\\a.mkv\"");
}

TEST(Command, PreviewCommand) {
  const wchar_t kWant[] =
      L"\"C:\\Program Files\\Zephra Encoder\\bin\\mplayer.exe\" -font "
      L"\"C:\\Windows\\Fonts\\gulim.ttc\" -vo gl -vf scale -subcp cp949 -osdlevel 0 -wid 1051442 "
      L"\"C:\\V\\a b.mkv\"";
  // The program folder as the program knows it (a trailing backslash) or without one.
  for (const wchar_t* app :
       {L"C:\\Program Files\\Zephra Encoder\\", L"C:\\Program Files\\Zephra Encoder"})
    EXPECT_EQ(PreviewCommand(app, L"C:\\Windows", L"gl", 0x100B32, L"C:\\V\\a b.mkv"), kWant)
        << app;
}

// Runs the helpers in the order a real conversion does, then compares the whole line, so an added
// or lost blank in any option constant fails here.
TEST(Command, ConversionCommandBlankForBlank) {
  std::wstring app = L"C:\\Program Files\\Zephra Encoder\\";
  std::wstring src = L"C:\\Videos\\movie.mkv";
  ConversionPaths p = MakeConversionPaths(src);
  // SubtitleOptions ends in "-sub ", so the quoted path follows without a further separator.
  std::wstring subs = SubtitleOptions(L"C:\\Windows") + p.subtitlePath;
  // 23.976 is below the limit and passes unchanged, 1 picks the 1000 bitrate, and 1280 is wide
  // enough to add the scaling option.
  std::wstring cmd = ConversionCommand(app, src, p.outputPath, OutputFrameRate(23.976), 1,
                                       ScalingText(1280), subs);
  EXPECT_EQ(
      cmd,
      L"\"C:\\Program Files\\Zephra Encoder\\bin\\mencoder.exe\" \"C:\\Videos\\movie.mkv\" -o "
      L"\"C:\\Videos\\VT_movie.mkv.avi\" -ofps   23.976 -ovc xvid -xvidencopts "
      L"max_key_interval=120:bitrate=1000:threads=2 -ffourcc XVID -vf scale -zoom -xy 720 "
      L"-mc 0 -audio-preload 0.0 -noodml -oac mp3lame -lameopts vbr=0 -lameopts br=128 -af "
      L"volnorm  -font \"C:\\Windows\\Fonts\\gulim.ttc\" -subcp cp949 -subfont-text-scale 4 "
      L"-subfont-blur 2 -subfont-outline 2 -sub \"C:\\Videos\\movie.smi\"");

  // No scaling: two blanks after the preset.
  std::wstring narrow = ConversionCommand(app, src, p.outputPath, 25.0, 0, ScalingText(720), subs);
  // A width of exactly 720 yields no scaling text, so the blanks on either side of it meet.
  EXPECT_NE(narrow.find(L"bitrate=1200:threads=2 -ffourcc XVID  -mc 0"), std::wstring::npos);
  // Three decimals are written even for a whole rate.
  EXPECT_NE(narrow.find(L"-ofps   25.000 "), std::wstring::npos);
  // Preset 2 is the last one; together with 0 and 1 above, the whole table is covered.
  std::wstring low = ConversionCommand(app, src, p.outputPath, 25.0, 2, L"", subs);
  EXPECT_NE(low.find(L"bitrate=800:"), std::wstring::npos);
}

// Probes both sides of each limit: 30.0 and 720 are kept as they are, while 30.001 and 721 trigger
// the replacement and the scaling. Width 0 also gives empty text; StartConversion rejects that
// width itself.
TEST(Command, FrameRateAndScalingRules) {
  EXPECT_DOUBLE_EQ(OutputFrameRate(50.0), 29.97);
  EXPECT_DOUBLE_EQ(OutputFrameRate(30.0), 30.0);
  EXPECT_DOUBLE_EQ(OutputFrameRate(30.001), 29.97);
  EXPECT_DOUBLE_EQ(OutputFrameRate(23.976), 23.976);
  EXPECT_EQ(ScalingText(720), L"");
  EXPECT_EQ(ScalingText(721), L"-vf scale -zoom -xy 720");
  EXPECT_EQ(ScalingText(0), L"");
}

TEST(Command, QuotingGuard) {
  EXPECT_TRUE(IsQuotablePath(L"C:\\a b\\c.avi"));
  // The embedded quote would end the source argument early and turn the rest into a second -o
  // option.
  EXPECT_FALSE(IsQuotablePath(L"C:\\a\" -o \"x.avi"));
}

}  // namespace
