// The microphone's recording records and the texts the recordings page shows
// for them. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kRecordBytes = 64;
constexpr size_t kRecordListBufferBytes = 131072;
// Every whole record that fits the list buffer has a table entry, so no
// answer can overflow the table.
constexpr size_t kRecordTableEntries = kRecordListBufferBytes / kRecordBytes;
constexpr uint32_t kAdpUnitsPerSecond = 16000;

enum RecordType : uint8_t { kRecordOther = 0, kRecordAdp = 1, kRecordMp2 = 2 };

// One record as the device sends it (64 bytes, little-endian), plus the type
// the host derives from the file name.
struct RecordEntry {
  uint8_t partition;
  uint8_t nation;
  uint8_t quality;
  uint8_t year;     // minus 1900; 0 unknown
  uint32_t length;  // ADP: playing time in 1/16000 s
  uint32_t songNumber;
  char title[32];  // ANSI, zero-terminated unless it fills the field
  char fileName[20];
  uint8_t type;  // RecordType

  // The texts, cut at the end of their field when the device left out the terminator.
  std::string Title() const;
  std::string FileName() const;
};

// 1 when ".ADP" occurs in the upper-cased name, else 2 for ".MP2", else 0.
int RecordTypeOf(const char* name);

// Decodes one 64-byte record and sets its type.
RecordEntry DecodeRecord(const uint8_t* bytes);

// Fills the table from a list answer: whole records only, at most `capacity`.
// Returns the number of entries filled.
size_t ParseRecordList(const uint8_t* data, size_t bytes, RecordEntry* table, size_t capacity);

// List row texts: " %05d" of the song number, and the title.
std::string RecordNumberText(const RecordEntry& e);
std::string RecordTitleText(const RecordEntry& e);

// The information box text of a type 1 or 2 record; false for type 0 (the
// box keeps what it showed).
bool RecordInfoText(const RecordEntry& e, std::string* text);

// "REC%05d.WAV" (ADP) or "REC%05d.MP2" (MP2): the file SAVE writes.
std::string SavedFileName(const RecordEntry& e);

// "\\mtd<partition>\<file name>": the file on the device.
std::string RecordDevicePath(const RecordEntry& e);

// Progress of a file read in percent: done / total * 100, truncated.
int ReadProgressPercent(uint32_t total, uint32_t done);
