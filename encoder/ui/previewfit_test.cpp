/*
 * Checks the helpers of previewfit.h with fixed inputs and expected results, without opening a
 * window. Each test covers one group: time and percent texts, dropped file extensions, the fitted
 * preview rectangle, and path splitting and joining.
 */
#include "encoder/ui/previewfit.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeDisplay, PositionAndLengthAndPercent) {
  EXPECT_EQ(TimeDisplayText(61, 3725), L"00:01:01/01:02:05");
  EXPECT_EQ(TimeDisplayText(-5, 0), L"00:00:00/00:00:00");
  // Hours wrap at 60 as the label always showed them.
  EXPECT_EQ(TimeDisplayText(61 * 3600, 0), L"01:00:00/00:00:00");
  // Numbers are padded to three places, so these texts all have the same length.
  EXPECT_EQ(PercentText(42), L" 42%");
  EXPECT_EQ(PercentText(100), L"100%");
  EXPECT_EQ(PercentText(0), L"  0%");
}

TEST(DroppedFiles, ExtensionsComparedExactlyAfterLowerCasing) {
  // Each row pairs a path with the expected answer; the rejected ones include a dot in a folder
  // name, no dot at all and a second extension.
  struct Case {
    const wchar_t* path;
    bool accepted;
  } cases[] = {
      {L"C:\\v\\Clip.AVI", true},
      {L"C:\\v\\movie.mkv", true},
      {L"C:\\v\\talk.mpg", true},
      {L"C:\\v\\notes.txt", false},
      {L"C:\\v\\a.mp", true},
      {L"C:\\v\\x.Ts", true},
      {L"C:\\v\\x.tp", true},
      {L"C:\\v\\x.vob", true},
      {L"C:\\v\\x.dat", true},
      {L"C:\\v\\x.asf", true},
      {L"C:\\v\\x.wmv", true},
      {L"C:\\v.avi\\noext", false},
      {L"avi", false},
      {L"C:\\v\\x.avi.bak", false},
      // The videos of the Add files dialog's filter, dropped.
      {L"C:\\v\\phone.MP4", true},
      {L"C:\\v\\x.mpeg", true},
      {L"C:\\v\\x.mpx", true},
      {L"C:\\v\\x.mp3", false},
      {L"C:\\v\\x.mpg4", false},
      {L"C:\\v\\mp4", false},
  };
  // The path is streamed so that a failure names its row.
  for (const Case& c : cases) EXPECT_EQ(IsAcceptedVideoPath(c.path), c.accepted) << c.path;
}

TEST(PreviewFit, KeepsAspectCentredAndNeverDividesByZero) {
  // The factors are 300 / 640 = 0.469 and 200 / 360 = 0.556. The smaller gives a height of 168.75,
  // cut to 168, and y = (200 - 168) / 2 = 16.
  PreviewPlace p = FitPreview(300, 200, 640, 360);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 168);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 16);
  // The factors are 3 and 1, so the video keeps its size and x = (300 - 100) / 2.
  p = FitPreview(300, 200, 100, 200);  // tall: fitted by height
  EXPECT_EQ(p.width, 100);
  EXPECT_EQ(p.height, 200);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 0);
  p = FitPreview(300, 200, 0, 360);  // size unknown: the whole frame
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 200);
  EXPECT_EQ(p.x, 0);
  // An empty frame returns the zeroed place before any division.
  p = FitPreview(0, 0, 640, 360);
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
}

TEST(Paths, FileNameAndFolder) {
  EXPECT_EQ(FileNameOf(L"C:\\videos\\clip.mp4"), L"clip.mp4");
  EXPECT_EQ(FileNameOf(L"clip.mp4"), L"clip.mp4");
  EXPECT_EQ(JoinFolder(L"C:\\", L"a.avi"), L"C:\\a.avi");
  EXPECT_EQ(JoinFolder(L"C:\\v", L"a.avi"), L"C:\\v\\a.avi");
}

}  // namespace
