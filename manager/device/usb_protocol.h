// The microphone's two command protocols over a pair of bulk pipes: raw
// commands (32-byte packets, 64-byte replies) and transfer commands ('P'
// blocks framing a bulk data phase). Portable: the pipes are an interface,
// implemented over the driver's pipe handles by CUSB (usb.h) and in-process
// by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kCommandBufferBytes = 64;
constexpr uint32_t kCommandPacketBytes = 32;  // what is sent of the command buffer
constexpr uint32_t kReplyPacketBytes = 64;
constexpr uint32_t kReplyDataBytes = 60;
constexpr uint32_t VT_USB_DATA_COM_PACKET_SIZE = 32;
constexpr uint32_t kBulkPieceBytes = 65536;  // the most one system call moves
constexpr uint16_t kFirstFragment = 0x8000;  // command length field: first fragment
constexpr uint16_t kLastFragment = 0x8000;   // reply length field: last fragment

// Raw command codes.
enum RawCode : uint8_t {
  RAW_GET_VER = 0x01,
  RAW_SET_CS = 0x02,
  RAW_GET_INF = 0x03,
  RAW_READ_DATA = 0x04,
  RAW_WRITE_DATA = 0x05,
  RAW_GET_DEV_FIRM_VER = 0x06,
  RAW_ERASE_BLOCK = 0x07,
  RAW_CHECK_BLANK_PACK = 0x12,
  RAW_SET_VALUE = 0x20,
  FS_CMD_21 = 0x21,
  RAW_LS_DIR = 0x22,
  RAW_SET_PATH = 0x30,
  FS_OPEN = 0x31,
  FS_CLOSE = 0x32,
  FS_SIZE = 0x34,
  RAW_REC_LIST_DATA = 0x38,
  RAW_SET_PARAMS = 0xA1,
};

// Transfer sub-commands.
enum TransferCode : uint8_t {
  P_WRITE = 0x01,
  P_READ = 0x02,
  P_CHECK = 0x04,
  P_TEST_START = 0x40,
  P_TEST_END = 0x80,
};
constexpr uint8_t kTransferSignature = 0x50;  // 'P'
constexpr uint32_t kTransferAccepted = 15;
constexpr uint8_t kReadFileSelector = 0xF3;  // Raw_SetCS target for reading files

// Sum modulo 256 of the 64-byte command buffer without byte 3.
uint8_t CalcChecksum(const uint8_t command[kCommandBufferBytes]);
// Sum of the bytes modulo 65536.
uint16_t DataSum16(const uint8_t* data, size_t size);

// Little-endian helpers shared by both ends of the link.
inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLe32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 32-byte transfer blocks.
struct TransferCommand {
  uint8_t subCommand = 0;
  uint16_t checksum = 0;
  uint32_t param1 = 0;  // ulParam1
  uint32_t param2 = 0;
  void Encode(uint8_t out[VT_USB_DATA_COM_PACKET_SIZE]) const;
  static TransferCommand Decode(const uint8_t in[VT_USB_DATA_COM_PACKET_SIZE]);
};
struct TransferAnswer {
  uint8_t command = 0;  // ucCmd, must be 'P'
  uint32_t status = 0;  // 15 accepted
  uint32_t value = 0;
  void Encode(uint8_t out[VT_USB_DATA_COM_PACKET_SIZE]) const;
  static TransferAnswer Decode(const uint8_t in[VT_USB_DATA_COM_PACKET_SIZE]);
};

// One blocking system call per operation; on failure `error` receives the
// system's error code.
class BulkPipes {
 public:
  virtual ~BulkPipes() = default;
  virtual bool WritePipe(const void* data, uint32_t size, uint32_t* transferred,
                         uint32_t* error) = 0;
  virtual bool ReadPipe(void* data, uint32_t size, uint32_t* transferred, uint32_t* error) = 0;
};

// Where the link's transfer-failure messages go: a message box without owner
// in the Manager, standard error in the console tools (the default).
using LinkMessageFn = void (*)(const char* text);
void SetLinkMessageHandler(LinkMessageFn fn);
void ShowLinkMessage(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Request record of Raw_ReadData / Raw_WriteData.
struct RawDataRequest {
  uint32_t address;
  uint16_t length;
  uint8_t* buffer;
};

class UsbProtocol {
 public:
  explicit UsbProtocol(BulkPipes& pipes);
  virtual ~UsbProtocol() = default;
  UsbProtocol(const UsbProtocol&) = delete;
  UsbProtocol& operator=(const UsbProtocol&) = delete;

  // --- pipe-level primitives
  bool SendRawCommand();  // the first 32 bytes of the command buffer
  bool ReadRawReply();    // 64 bytes into the reply buffer
  int vtusb_cmd_set(const uint8_t* command, uint8_t* answer, int answerWanted);
  int ReadBulk(uint8_t* destination, uint32_t length);
  int WriteBulk(const uint8_t* source, uint32_t length, uint32_t devicePacketSize);

  // --- raw commands
  bool Raw_GetVer(uint8_t* first, uint8_t* second);
  uint8_t Raw_SetCS(uint8_t selector);
  bool Raw_GetInf(uint8_t* first, uint8_t* second);
  uint32_t Raw_ReadData(const RawDataRequest& request);         // bulk form
  uint32_t Raw_ReadDataCompare(const RawDataRequest& request);  // compare form
  uint32_t Raw_WriteData(const RawDataRequest& request);
  bool Raw_GetDevFirmVer(uint8_t version[32]);
  uint8_t Raw_EraseBlock(uint32_t block);
  bool Raw_CheckBlankPack(uint8_t buffer[60]);
  bool Raw_SetValue(uint32_t value);                                    // code 0x20
  bool Raw_SetParams(uint8_t byte4, uint32_t value1, uint32_t value2);  // code 0xA1
  bool Raw_LS_DIR(std::vector<uint8_t>* destination);
  uint32_t Raw_Set_Path(const char* path);
  uint32_t Raw_FSCommand(uint8_t code);
  // Appends the list answer to `destination` (at most `capacity` bytes are
  // kept); returns the data bytes kept, 0 on failure.
  uint32_t Raw_RecListData(uint8_t* destination, uint32_t capacity);

  // --- transfer commands
  uint32_t ReadBlock(uint32_t offset, uint32_t length, uint8_t* destination);
  uint32_t WriteBlock(uint32_t address, uint32_t length, const uint8_t* source);
  bool TransferTest();

  const uint8_t* CommandBuffer() const { return m_command; }
  const uint8_t* ReplyBuffer() const { return m_reply; }

 protected:
  BulkPipes& m_pipes;

 private:
  void BeginCommand(uint8_t code, uint16_t length);
  void FinishCommand();  // byte 3 = CalcChecksum
  // Sends the command (trace "<name> Write Error!" on failure); with the
  // reply, also "<name> Rx Error!" and, for L = 0, "<name> Tx Error!".
  bool Send(const char* name);
  bool SendAndReply(const char* name, bool needLength = true);
  uint16_t ReplyLength() const { return GetLe16(m_reply + 1); }
  // Reads the fragments of an answer until the last-fragment bit; each
  // fragment's data goes to `sink`. False on a failed read, L = 0 or a
  // fragment announcing more than 60 bytes.
  template <typename Sink>
  bool ReadFragments(const char* name, Sink&& sink);
  bool Exchange(uint8_t subCommand);  // vtusb_cmd_set with the transfer blocks
  bool AnswerAccepted() const;

  uint8_t m_command[kCommandBufferBytes] = {};
  uint8_t m_reply[kReplyPacketBytes] = {};
  TransferCommand m_transfer;  // keeps its fields between commands
  uint8_t m_transferBlock[VT_USB_DATA_COM_PACKET_SIZE] = {};
  uint8_t m_answerBlock[VT_USB_DATA_COM_PACKET_SIZE] = {};
  TransferAnswer m_answer;
  std::vector<uint8_t> m_data;     // Raw_ReadData's receive area
  std::vector<uint8_t> m_scratch;  // WriteBulk's padded last piece
};
