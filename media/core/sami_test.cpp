// SAMI files as people write them: cues, clears, line breaks, entities,
// two languages, and broken markup.
#include "media/core/sami.h"

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(Sami, CuesLastUntilTheNextSyncAndBlankSyncsClear) {
  // Mixes tag case, quoted and bare numbers, and closed and unclosed paragraphs.
  auto cues = ParseSami(
      L"<SAMI><HEAD><STYLE><!-- P { color: white } .KRCC { Name: Korean; } --></STYLE></HEAD>\r\n"
      L"<BODY>\r\n<SYNC Start=1000><P Class=KRCC>\uC548\uB155\uD558\uC138\uC694\r\n"
      L"<SYNC Start=2500><P Class=KRCC>&nbsp;\r\n"
      L"<sync start=\"4000\"><p class=krcc>  two   words<br>second&amp;line &#44032;</p>\r\n"
      L"</BODY></SAMI>");
  // Three SYNCs but two cues: the blank one only ends the first.
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].startMs, 1000);
  EXPECT_EQ(cues[0].endMs, 2500);
  EXPECT_EQ(cues[0].text, L"\uC548\uB155\uD558\uC138\uC694");
  EXPECT_EQ(cues[1].startMs, 4000);
  EXPECT_EQ(cues[1].endMs, kCueForever);
  EXPECT_EQ(cues[1].text, L"two words\nsecond&line \uAC00");

  EXPECT_EQ(CueAt(cues, 999), nullptr);
  EXPECT_EQ(CueAt(cues, 1000), &cues[0]);
  EXPECT_EQ(CueAt(cues, 2499), &cues[0]);
  EXPECT_EQ(CueAt(cues, 2500), nullptr);  // cleared
  // The last cue has no successor, so it is still shown after twelve days.
  EXPECT_EQ(CueAt(cues, 1 << 30), &cues[1]);
}

TEST(Sami, OnlyTheFirstLanguageOfASyncIsShown) {
  // No paragraph is closed here; the second <P> itself has to end the first.
  auto cues = ParseSami(
      L"<BODY><SYNC Start=0><P Class=KRCC>\uD55C\uAD6D\uC5B4<P Class=ENCC>English"
      L"<SYNC Start=10><P Class=KRCC>\uB458<P Class=ENCC>Two</BODY>");
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text, L"\uD55C\uAD6D\uC5B4");
  EXPECT_EQ(cues[1].text, L"\uB458");
}

TEST(Sami, OutOfOrderSyncsAreSortedAndBrokenMarkupGivesWhatCanBeRead) {
  // Neither "x" nor the twenty-digit number is a usable start, so both texts vanish. There is no
  // <BODY> either, so reading starts at the first character.
  auto cues = ParseSami(
      L"<SYNC Start=500><P>b<SYNC Start=100><P>a<SYNC Start=x><P>lost"
      L"<SYNC Start=99999999999999999999><P>too big<SYNC Start=900><P>c <b>bold</b> &bogus; "
      L"<unclosed");
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].text, L"a");
  // Ends at the start of "b", which comes earlier in the file: ends are set after sorting.
  EXPECT_EQ(cues[0].endMs, 500);
  EXPECT_EQ(cues[1].text, L"b");
  // An unknown entity stays as written, and the tag without '>' stops the reading without losing
  // this cue.
  EXPECT_EQ(cues[2].text, L"c bold &bogus;");
  EXPECT_TRUE(ParseSami(L"").empty());
  // Text outside a SYNC has no time and is ignored.
  EXPECT_TRUE(ParseSami(L"just text, no markup").empty());
}

}  // namespace
}  // namespace media
