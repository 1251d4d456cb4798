// Records and their texts, against the recordings page's worked values.
#include "manager/recordings/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds one raw record in the layout DecodeRecord reads, with the offsets written out again so
// that a shifted field shows up. Shorter texts are terminated by the zero fill; a text as long as
// its field gets no terminator. The default year 109 stands for 2009.
std::vector<uint8_t> Record(uint8_t partition, uint32_t length, uint32_t song, const char* title,
                            const char* file, uint8_t year = 109, uint8_t nation = 82,
                            uint8_t quality = 3) {
  std::vector<uint8_t> r(kRecordBytes, 0);
  r[0] = partition;
  r[1] = nation;
  r[2] = quality;
  r[3] = year;
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 960000 is 0x000EA600 and is stored as 00 A6 0E 00.
    r[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    r[8 + i] = static_cast<uint8_t>(song >> (8 * i));
  }
  std::memcpy(&r[12], title, std::min<size_t>(32, std::strlen(title)));
  std::memcpy(&r[44], file, std::min<size_t>(20, std::strlen(file)));
  return r;
}

TEST(RecordTypeOfTest, ExtensionAnywhereInTheName) {
  struct Case {
    const char* name;
    int type;
  };
  // "A.MP2.ADP" pins that .ADP is looked for first, ".adpcm" that the match need not end the name,
  // and "ADP" that the dot is required.
  for (const Case& c :
       {Case{"rec7.adp", 1}, Case{"REC7.ADP", 1}, Case{"A.MP2.ADP", 1}, Case{"x.mp2", 2},
        Case{"song.Mp2", 2}, Case{"A.WAV", 0}, Case{"ADP", 0}, Case{"", 0}, Case{".adpcm", 1}})
    EXPECT_EQ(RecordTypeOf(c.name), c.type) << c.name;
  EXPECT_EQ(RecordTypeOf(nullptr), 0);
}

TEST(RecordList, WholeRecordsOnlyAndDecodedFields) {
  std::vector<uint8_t> data = Record(3, 960000, 42, "My Song", "rec42.adp");
  std::vector<uint8_t> second = Record(2, 0, 7, "Other", "REC7.MP2", 0);
  data.insert(data.end(), second.begin(), second.end());
  data.push_back(0xEE);
  data.push_back(0xEE);  // 130 bytes: the last 2 are ignored
  RecordEntry table[4];
  // 130 / 64 gives 2 whole records, so the limit here comes from the data and not from the table's
  // 4 entries.
  ASSERT_EQ(ParseRecordList(data.data(), data.size(), table, 4), 2u);
  EXPECT_EQ(table[0].partition, 3);
  EXPECT_EQ(table[0].length, 960000u);
  EXPECT_EQ(table[0].songNumber, 42u);
  EXPECT_EQ(table[0].Title(), "My Song");
  EXPECT_EQ(table[0].FileName(), "rec42.adp");
  EXPECT_EQ(table[0].type, kRecordAdp);
  EXPECT_EQ(table[1].type, kRecordMp2);
  EXPECT_EQ(RecordNumberText(table[0]), " 00042");
  EXPECT_EQ(RecordTitleText(table[0]), "My Song");
  EXPECT_EQ(RecordDevicePath(table[0]), "\\\\mtd3\\rec42.adp");
}

TEST(RecordList, TableNeverOverflows) {
  std::vector<uint8_t> data;
  // 2048 records of 64 bytes make 131072 bytes, a completely full list buffer, so the last table
  // entry is needed as well.
  for (int i = 0; i < 2048; ++i) {
    std::vector<uint8_t> r = Record(1, 100, static_cast<uint32_t>(i), "t", "f.adp");
    data.insert(data.end(), r.begin(), r.end());
  }
  std::vector<RecordEntry> table(kRecordTableEntries);
  EXPECT_EQ(ParseRecordList(data.data(), data.size(), table.data(), table.size()), 2048u);
  EXPECT_EQ(table[2047].songNumber, 2047u);
  // With a table smaller than the answer, capacity is the limit: the records after the third are
  // dropped, not written past the array.
  RecordEntry small[3];
  EXPECT_EQ(ParseRecordList(data.data(), data.size(), small, 3), 3u);
}

TEST(RecordList, UnterminatedTextsAreCutAtTheirField) {
  std::vector<uint8_t> r = Record(1, 0, 1, "", "");
  // Neither field holds a zero after these copies, so only the field sizes keep the title from
  // running on into the file name.
  std::memset(&r[12], 'T', 32);
  std::memset(&r[44], 'F', 16);
  std::memcpy(&r[60], ".ADP", 4);  // the file name fills its 20 bytes
  RecordEntry e = DecodeRecord(r.data());
  EXPECT_EQ(e.Title(), std::string(32, 'T'));
  EXPECT_EQ(e.FileName(), std::string(16, 'F') + ".ADP");
  EXPECT_EQ(e.type, kRecordAdp);
  std::string text;
  ASSERT_TRUE(RecordInfoText(e, &text));
  EXPECT_NE(text.find(" Title : " + std::string(32, 'T') + " \n"), std::string::npos);
}

TEST(RecordInfo, TextsOfBothTypes) {
  // 960000 / 16000 is exactly 60 seconds, which checks the carry into minutes.
  RecordEntry adp = DecodeRecord(Record(3, 960000, 42, "Song", "a.adp", 109, 82, 3).data());
  std::string text;
  ASSERT_TRUE(RecordInfoText(adp, &text));
  EXPECT_EQ(text,
            "\n Song Number : 00042 \n\n Title : Song \n\n Nation : 82 \n\n Year : 2009 \n\n "
            "Quality : 3 \n\n Time : 01:00 \n\n Slot Number : 3 \n\n File Name : REC00042.WAV");

  // Same partition as the ADP record above, yet the expected slot is 2. Year 0 must give the blank
  // "____" and not 1900, and there is no Time line.
  RecordEntry mp2 = DecodeRecord(Record(3, 0, 42, "Song", "a.mp2", 0, 1, 2).data());
  ASSERT_TRUE(RecordInfoText(mp2, &text));
  EXPECT_EQ(text,
            "\n Song Number : 00042 \n\n Title : Song \n\n Nation : 1 \n\n Year : ____ \n\n "
            "Quality : 2 \n\n Slot Number : 2 \n\n File Name : REC00042.MP2");

  RecordEntry other = DecodeRecord(Record(1, 0, 1, "x", "A.WAV").data());
  // A marker value, to prove that a refused record leaves the caller's text alone.
  text = "unchanged";
  EXPECT_FALSE(RecordInfoText(other, &text));
  EXPECT_EQ(text, "unchanged");

  // 944000 / 16000 = 59, the last second before the minute turns over.
  RecordEntry short59 = DecodeRecord(Record(1, 944000, 1, "x", "a.adp").data());
  ASSERT_TRUE(RecordInfoText(short59, &text));
  EXPECT_NE(text.find("Time : 00:59"), std::string::npos);
}

TEST(RecordInfo, SavedNamesAndProgress) {
  RecordEntry adp = DecodeRecord(Record(1, 0, 7, "x", "a.adp").data());
  RecordEntry mp2 = DecodeRecord(Record(1, 0, 7, "x", "a.mp2").data());
  EXPECT_EQ(SavedFileName(adp), "REC00007.WAV");
  EXPECT_EQ(SavedFileName(mp2), "REC00007.MP2");
  // 131072 / 300000 is 43.69 percent and 262144 / 300000 is 87.38; the first shows that the result
  // is cut, since rounding would give 44.
  EXPECT_EQ(ReadProgressPercent(300000, 131072), 43);
  EXPECT_EQ(ReadProgressPercent(300000, 262144), 87);
  EXPECT_EQ(ReadProgressPercent(300000, 300000), 100);
  // A zero total must return before the division.
  EXPECT_EQ(ReadProgressPercent(0, 0), 0);
}

}  // namespace
