/*
 * Fetches the recording list and whole recording files from the device through a UsbProtocol. Both
 * functions replace the caller's container and leave it empty when they fail, so old or partial
 * data is not mistaken for an answer. A file read runs in a fixed order: selector, path, open,
 * size, blocks, close.
 */
#include "manager/recordings/transfer.h"

#include <algorithm>
#include <new>

#include "common/trace.h"
#include "manager/recordings/audio.h"

using vt::CoreTrace;

bool FetchRecordList(UsbProtocol& usb, std::vector<RecordEntry>* table) {
  std::vector<uint8_t> buffer(kRecordListBufferBytes);
  uint32_t bytes = usb.Raw_RecListData(buffer.data(), static_cast<uint32_t>(buffer.size()));
  table->assign(kRecordTableEntries, RecordEntry{});
  // The table is first grown to full capacity so the parser has entries to fill, then cut to the
  // number it returns; 0 bytes leaves it empty.
  table->resize(ParseRecordList(buffer.data(), bytes, table->data(), table->size()));
  if (bytes == 0) {
    CoreTrace("Raw_RecListData >> FAIL\n");
    return false;
  }
  return true;
}

bool ReadRecordingFile(UsbProtocol& usb, const RecordEntry& entry, std::vector<uint8_t>* block,
                       const ReadProgressFn& progress) {
  block->clear();
  std::string name = entry.FileName();
  CoreTrace("%s\n", name.c_str());
  std::string path = RecordDevicePath(entry);
  CoreTrace("%s\r\n", path.c_str());
  usb.Raw_SetCS(kReadFileSelector);
  usb.Raw_Set_Path(path.c_str());
  if (usb.Raw_FSCommand(FS_OPEN) == 0) {
    CoreTrace("%s File Read Open failed.\n", path.c_str());
    return false;
  }
  uint32_t size = usb.Raw_FSCommand(FS_SIZE);
  bool ok = size >= kRecordingHeaderBytes;
  if (!ok) CoreTrace("%s size %u is no recording.\n", path.c_str(), size);
  // From here a failure clears ok instead of returning, so that the opened file still gets its
  // FS_CLOSE below.
  if (ok) {
    try {
      block->resize(size);
    } catch (const std::bad_alloc&) {
      CoreTrace("%s size %u cannot be allocated.\n", path.c_str(), size);
      ok = false;
    }
  }
  for (uint32_t offset = 0; ok && offset < size;) {
    // The last step is shortened to what remains; offset < size keeps the unsigned subtraction
    // from wrapping.
    uint32_t n = std::min(size - offset, kReadFileStep);
    if (usb.ReadBlock(offset, n, block->data() + offset) != n) {
      // A block with holes would be saved as if it were the recording.
      CoreTrace("Read error\n");
      ok = false;
      break;
    }
    offset += n;
    if (progress) progress(size, offset);
  }
  usb.Raw_FSCommand(FS_CLOSE);
  if (!ok) {
    block->clear();
    block->shrink_to_fit();
  }
  return ok;
}
