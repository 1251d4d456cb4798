// libFuzzer target for everything the link parses from the device: reply
// fragments (list, LS_DIR, compare reads), list records and their texts,
// Raw_FSCommand values, transfer answers and data phases. The input is what
// the device sends; each read takes the next piece of it.
#include <cstring>
#include <string>
#include <vector>

#include "manager/device/usb_protocol.h"
#include "manager/recordings/records.h"
#include "manager/recordings/transfer.h"

namespace {

class DevicePipes : public BulkPipes {
 public:
  DevicePipes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool WritePipe(const void*, uint32_t size, uint32_t* transferred, uint32_t*) override {
    *transferred = size;
    return true;
  }
  bool ReadPipe(void* out, uint32_t size, uint32_t* transferred, uint32_t* error) override {
    if (m_pos >= m_size) {
      *error = 109;
      return false;
    }
    // The first byte of each piece decides how much of the request arrives.
    uint32_t want = m_data[m_pos++];
    uint32_t n = want == 0 ? size : std::min<uint32_t>(size, want * 256u);
    n = std::min<uint32_t>(n, static_cast<uint32_t>(m_size - m_pos));
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    *transferred = n;
    return true;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

void Quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLinkMessageHandler(Quiet);
  DevicePipes pipes(data, size);
  UsbProtocol usb(pipes);
  uint8_t a, b;
  usb.Raw_GetVer(&a, &b);
  std::vector<RecordEntry> table;
  FetchRecordList(usb, &table);
  std::string text;
  for (const RecordEntry& e : table) {
    RecordInfoText(e, &text);
    RecordNumberText(e);
    RecordDevicePath(e);
  }
  std::vector<uint8_t> listing;
  usb.Raw_LS_DIR(&listing);
  usb.Raw_FSCommand(FS_SIZE);
  uint8_t expected[256] = {};
  usb.Raw_ReadDataCompare(RawDataRequest{0, 200, expected});
  uint8_t version[32];
  usb.Raw_GetDevFirmVer(version);
  std::vector<uint8_t> block(70000);
  usb.ReadBlock(0, static_cast<uint32_t>(block.size()), block.data());
  usb.WriteBlock(0, 300, block.data());
  return 0;
}
