/*
 * Turns the device's fixed-size records into RecordEntry values and builds the texts and paths
 * derived from them. ParseRecordList hands each whole record to DecodeRecord, which copies the
 * fields and then derives the type from the file name. That type later picks the saved file's
 * extension and the layout of the information text. The functions share no state and work on their
 * arguments alone.
 */
#include "manager/recordings/records.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/format.h"

namespace {

// Stops at the first zero or at the field's end, so a title filling all 32 bytes comes back whole
// without running into the next field.
std::string Bounded(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return std::string(field, n);
}

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened before its shift: as a promoted int, a value of 0x80 or more would
  // reach the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::string RecordEntry::Title() const { return Bounded(title, sizeof title); }
std::string RecordEntry::FileName() const { return Bounded(fileName, sizeof fileName); }

int RecordTypeOf(const char* name) {
  if (!name) return kRecordOther;
  std::string upper(name);
  // toupper is undefined for negative values other than EOF, and bytes above 127 are negative
  // where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find(".ADP") != std::string::npos) return kRecordAdp;
  if (upper.find(".MP2") != std::string::npos) return kRecordMp2;
  return kRecordOther;
}

RecordEntry DecodeRecord(const uint8_t* b) {
  RecordEntry e{};
  e.partition = b[0];
  e.nation = b[1];
  e.quality = b[2];
  e.year = b[3];
  e.length = Le32(b + 4);
  e.songNumber = Le32(b + 8);
  std::memcpy(e.title, b + 12, sizeof e.title);
  std::memcpy(e.fileName, b + 44, sizeof e.fileName);
  // Must follow the fileName copy. FileName() supplies the terminator RecordTypeOf relies on,
  // which the raw field may lack.
  e.type = static_cast<uint8_t>(RecordTypeOf(e.FileName().c_str()));
  return e;
}

size_t ParseRecordList(const uint8_t* data, size_t bytes, RecordEntry* table, size_t capacity) {
  if (!data || !table) return 0;
  size_t n = bytes / kRecordBytes;
  if (n > capacity) n = capacity;
  for (size_t i = 0; i < n; ++i) table[i] = DecodeRecord(data + i * kRecordBytes);
  return n;
}

std::string RecordNumberText(const RecordEntry& e) {
  return vt::Format(" %05d", static_cast<int>(e.songNumber));
}

std::string RecordTitleText(const RecordEntry& e) { return e.Title(); }

std::string SavedFileName(const RecordEntry& e) {
  return vt::Format(e.type == kRecordMp2 ? "REC%05d.MP2" : "REC%05d.WAV",
                    static_cast<int>(e.songNumber));
}

std::string RecordDevicePath(const RecordEntry& e) {
  return vt::Format("\\\\mtd%d\\%s", e.partition, e.FileName().c_str());
}

bool RecordInfoText(const RecordEntry& e, std::string* text) {
  std::string year = e.year ? vt::Format("%04d", 1900 + e.year) : std::string("____");
  std::string title = e.Title();
  std::string label = SavedFileName(e);
  int song = static_cast<int>(e.songNumber);
  if (e.type == kRecordAdp) {
    // 960000 units / 16000 = 60 seconds, shown as 01:00; minutes are not carried into hours.
    uint32_t seconds = e.length / kAdpUnitsPerSecond;
    *text = vt::Format(
        "\n Song Number : %05d \n\n Title : %s \n\n Nation : %d \n\n Year : %s \n\n Quality : %d "
        "\n\n Time : %02d:%02d \n\n Slot Number : %d \n\n File Name : %s",
        song, title.c_str(), e.nation, year.c_str(), e.quality, static_cast<int>(seconds / 60),
        static_cast<int>(seconds % 60), e.partition, label.c_str());
    return true;
  }
  // The slot shown here is one below the partition, unlike the ADP text: partition 3 reads as slot
  // 2.
  if (e.type == kRecordMp2) {
    *text = vt::Format(
        "\n Song Number : %05d \n\n Title : %s \n\n Nation : %d \n\n Year : %s \n\n Quality : %d "
        "\n\n Slot Number : %d \n\n File Name : %s",
        song, title.c_str(), e.nation, year.c_str(), e.quality, e.partition - 1, label.c_str());
    return true;
  }
  return false;
}

int ReadProgressPercent(uint32_t total, uint32_t done) {
  if (total == 0) return 0;
  // Dividing as double first avoids done * 100, which would wrap in 32 bits from about 43 million
  // bytes.
  return static_cast<int>(static_cast<double>(done) / total * 100.0);
}
