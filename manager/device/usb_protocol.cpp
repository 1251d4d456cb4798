/*
 * Builds and parses the packets of the device's two command styles over a BulkPipes. The raw
 * commands fill the shared m_command between BeginCommand and FinishCommand, send it and take one
 * reply or a run of fragments into m_reply. The transfer commands go through Exchange, which sends
 * m_transfer and decodes m_answer; ReadBlock and WriteBlock put bulk data between a start exchange
 * and a checksum exchange. The next command reuses these members and nothing here locks them, so
 * one object serves one exchange at a time. Failures come back as false or 0.
 */
#include "manager/device/usb_protocol.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/format.h"
#include "common/trace.h"

using vt::CoreTrace;

namespace {

void DefaultLinkMessage(const char* text) { std::fprintf(stderr, "%s\n", text); }
std::atomic<LinkMessageFn> g_linkMessage{DefaultLinkMessage};

// A device that never marks the last fragment cannot keep the link reading
// for ever: past this many data bytes the answer counts as failed.
constexpr size_t kMaxFragmentedAnswer = 4u << 20;

}  // namespace

void SetLinkMessageHandler(LinkMessageFn fn) { g_linkMessage.store(fn ? fn : DefaultLinkMessage); }

void ShowLinkMessage(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vt::FormatV(fmt, args);
  va_end(args);
  g_linkMessage.load()(text.c_str());
}

// Byte 3 is where the checksum itself is stored, so it is left out of the sum. Only the low eight
// bits remain: a sum of 0x1F5 gives 0xF5.
uint8_t CalcChecksum(const uint8_t command[kCommandBufferBytes]) {
  unsigned sum = 0;
  for (uint32_t i = 0; i < kCommandBufferBytes; ++i)
    if (i != 3) sum += command[i];
  return static_cast<uint8_t>(sum);
}

// Keeps the low 16 bits of the byte sum: 300 bytes of 0xFF add up to 76500, which gives 10964.
// Overflow of the 32-bit sum would not change those bits.
uint16_t DataSum16(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

void TransferCommand::Encode(uint8_t out[VT_USB_DATA_COM_PACKET_SIZE]) const {
  std::memset(out, 0, VT_USB_DATA_COM_PACKET_SIZE);
  out[0] = kTransferSignature;
  out[1] = subCommand;
  PutLe16(out + 2, checksum);
  PutLe32(out + 8, param1);
  PutLe32(out + 12, param2);
}

TransferCommand TransferCommand::Decode(const uint8_t in[VT_USB_DATA_COM_PACKET_SIZE]) {
  TransferCommand c;
  c.subCommand = in[1];
  c.checksum = GetLe16(in + 2);
  c.param1 = GetLe32(in + 8);
  c.param2 = GetLe32(in + 12);
  return c;
}

void TransferAnswer::Encode(uint8_t out[VT_USB_DATA_COM_PACKET_SIZE]) const {
  std::memset(out, 0, VT_USB_DATA_COM_PACKET_SIZE);
  out[0] = command;
  PutLe32(out + 8, status);
  PutLe32(out + 12, value);
}

TransferAnswer TransferAnswer::Decode(const uint8_t in[VT_USB_DATA_COM_PACKET_SIZE]) {
  TransferAnswer a;
  a.command = in[0];
  a.status = GetLe32(in + 8);
  a.value = GetLe32(in + 12);
  return a;
}

UsbProtocol::UsbProtocol(BulkPipes& pipes)
    : m_pipes(pipes), m_data(kBulkPieceBytes + 64), m_scratch(kBulkPieceBytes + 1) {}

// --- primitives -------------------------------------------------------------

bool UsbProtocol::SendRawCommand() {
  uint32_t n = 0, err = 0;
  return m_pipes.WritePipe(m_command, kCommandPacketBytes, &n, &err);
}

bool UsbProtocol::ReadRawReply() {
  uint32_t n = 0, err = 0;
  // Clearing first makes a short reply end in zeros; otherwise bytes of an earlier reply would be
  // parsed as part of it.
  std::memset(m_reply, 0, sizeof m_reply);
  return m_pipes.ReadPipe(m_reply, kReplyPacketBytes, &n, &err);
}

// Returns 1 when the whole block went out and, with answerWanted at 1, a whole block came back;
// with another value nothing is read and `answer` is not touched. What the answer says is left to
// the caller.
int UsbProtocol::vtusb_cmd_set(const uint8_t* command, uint8_t* answer, int answerWanted) {
  uint32_t n = 0, err = 0;
  if (!m_pipes.WritePipe(command, VT_USB_DATA_COM_PACKET_SIZE, &n, &err)) {
    ShowLinkMessage("WriteFile >> Fail. >> [%d]", static_cast<int>(err));
    return 0;
  }
  if (n != VT_USB_DATA_COM_PACKET_SIZE) {
    ShowLinkMessage("WriteFile >> nBytesWrite != VT_USB_DATA_COM_PACKET_SIZE >> [%d]",
                    static_cast<int>(err));
    return 0;
  }
  if (answerWanted != 1) return 1;
  n = 0;
  if (!m_pipes.ReadPipe(answer, VT_USB_DATA_COM_PACKET_SIZE, &n, &err)) {
    ShowLinkMessage("ReadFile >> Fail. >> [%d]", static_cast<int>(err));
    return 0;
  }
  if (n != VT_USB_DATA_COM_PACKET_SIZE) {
    ShowLinkMessage("ReadFile >> nBytesRead != VT_USB_DATA_COM_PACKET_SIZE >> [%d]",
                    static_cast<int>(err));
    return 0;
  }
  return 1;
}

// Short reads are normal here: 1000 bytes may come as 600 and then 400. A length of 0 succeeds
// without touching the pipe.
int UsbProtocol::ReadBulk(uint8_t* destination, uint32_t length) {
  while (length > 0) {
    uint32_t ask = std::min(length, kBulkPieceBytes), got = 0, err = 0;
    if (!m_pipes.ReadPipe(destination, ask, &got, &err)) {
      ShowLinkMessage("ReadFile >> Fail. >> [%d]", static_cast<int>(err));
      return 0;
    }
    // A read that succeeds with nothing (or more than asked) ends the
    // transfer: waiting on would never finish it.
    if (got == 0 || got > ask) {
      ShowLinkMessage("ReadFile >> nBytesRead[%u] of %u >> [%d]", got, ask, static_cast<int>(err));
      return 0;
    }
    destination += got;
    length -= got;
  }
  return 1;
}

int UsbProtocol::WriteBulk(const uint8_t* source, uint32_t length, uint32_t devicePacketSize) {
  // The packet size is capped at 256, so 512 pads like 256. With a packet size of 64, a last piece
  // of 128 bytes goes out as 129, while one of 100 or 2048 goes out as it is.
  uint32_t b = std::min<uint32_t>(devicePacketSize, 256);
  while (length > 0) {
    bool last = length <= kBulkPieceBytes;
    uint32_t piece = last ? length : kBulkPieceBytes;
    const uint8_t* data = source;
    uint32_t send = piece;
    // The last piece gets one extra byte when it is a multiple of the
    // device's packet size but not of 2048 (a packet size of 0 pads nothing).
    if (last && piece % 2048 != 0 && b != 0 && piece % b == 0) {
      // Copying keeps the extra byte out of the caller's buffer, which may end right after the
      // piece; source and length still advance by the unpadded count.
      std::memcpy(m_scratch.data(), source, piece);
      m_scratch[piece] = 0;
      data = m_scratch.data();
      send = piece + 1;
    }
    uint32_t written = 0, err = 0;
    if (!m_pipes.WritePipe(data, send, &written, &err)) {
      ShowLinkMessage("WriteFile >> Fail. >> [%d]", static_cast<int>(err));
      return 0;
    }
    if (written != send) {
      ShowLinkMessage("WriteFile >> nBytesWrite[%d] != ulTxSize[%d] >> [%d]",
                      static_cast<int>(written), static_cast<int>(send), static_cast<int>(err));
      return 0;
    }
    source += piece;
    length -= piece;
  }
  return 1;
}

// --- raw commands -------------------------------------------------------------

void UsbProtocol::BeginCommand(uint8_t code, uint16_t length) {
  // Zeroing the whole packet keeps payload of the previous command out of this one and out of its
  // checksum.
  std::memset(m_command, 0, sizeof m_command);
  m_command[0] = code;
  PutLe16(m_command + 1, length);
}

// Has to come after the last write to m_command, since the checksum covers the payload too.
void UsbProtocol::FinishCommand() { m_command[3] = CalcChecksum(m_command); }

bool UsbProtocol::Send(const char* name) {
  if (SendRawCommand()) return true;
  CoreTrace("%s Write Error!", name);
  return false;
}

// With needLength false a reply of length 0 passes, and the caller has to judge the reply:
// Raw_GetDevFirmVer by its text, Raw_FSCommand by the length.
bool UsbProtocol::SendAndReply(const char* name, bool needLength) {
  if (!Send(name)) return false;
  if (!ReadRawReply()) {
    CoreTrace("%s Rx Error!", name);
    return false;
  }
  if (needLength && ReplyLength() == 0) {
    CoreTrace("%s Tx Error!", name);
    return false;
  }
  return true;
}

// Hands each fragment's data to `sink` as it arrives, until one carries kLastFragment. Data passed
// on before a failure is not taken back, so callers must go by the return value.
template <typename Sink>
bool UsbProtocol::ReadFragments(const char* name, Sink&& sink) {
  size_t total = 0;
  for (;;) {
    if (!ReadRawReply()) {
      CoreTrace("USB %s Rx Error!", name);
      return false;
    }
    uint16_t l = ReplyLength();
    // Tested on the whole word, so a last-fragment mark without data is a valid end and not an
    // error.
    if (l == 0) {
      CoreTrace("USB %s Tx Error!", name);
      return false;
    }
    uint32_t n = l & 0x7FFF;
    if (n > kReplyDataBytes) {
      CoreTrace("USB %s fragment of %u bytes!", name, n);
      return false;
    }
    total += n;
    if (total > kMaxFragmentedAnswer) {
      CoreTrace("USB %s answer too long!", name);
      return false;
    }
    sink(m_reply + 4, n);
    if (l & kLastFragment) {
      CoreTrace("USB %s OK!", name);
      return true;
    }
  }
}

bool UsbProtocol::Raw_GetVer(uint8_t* first, uint8_t* second) {
  BeginCommand(RAW_GET_VER, 0);
  FinishCommand();
  if (!SendAndReply("USB Raw_GetVer")) return false;
  if (first) *first = m_reply[4];
  if (second) *second = m_reply[5];
  CoreTrace("chksum=%d low=%x high=%x", m_command[3], m_reply[4], m_reply[5]);
  CoreTrace("USB Raw_GetVer OK!");
  return true;
}

uint8_t UsbProtocol::Raw_SetCS(uint8_t selector) {
  BeginCommand(RAW_SET_CS, 0);
  m_command[4] = selector;
  FinishCommand();
  if (!SendAndReply("USB Raw_SetCS")) return 0;
  CoreTrace("chksum=%d cs=%x", m_reply[3], m_reply[4]);
  CoreTrace("USB Raw_SetCS OK!");
  return m_reply[4];
}

bool UsbProtocol::Raw_GetInf(uint8_t* first, uint8_t* second) {
  BeginCommand(RAW_GET_INF, 0);
  FinishCommand();
  if (!SendAndReply("USB Raw_GetInf")) return false;
  // The order is the reverse of Raw_GetVer: reply bytes 0x10 and 0x02 give first = 0x02 and second
  // = 0x10 here, but first = 0x10 and second = 0x02 there.
  if (first) *first = m_reply[5];
  if (second) *second = m_reply[4];
  CoreTrace("chksum=%d low=%x high=%x", m_command[3], m_reply[4], m_reply[5]);
  CoreTrace("USB Raw_GetInf OK!");
  return true;
}

uint32_t UsbProtocol::Raw_ReadData(const RawDataRequest& r) {
  BeginCommand(RAW_READ_DATA, r.length);
  PutLe32(m_command + 4, r.address);
  FinishCommand();
  if (!Send("USB Raw_ReadData")) return 0;
  if (r.length == 0) return 0;
  // Asks for whole units of 64 bytes: 100 becomes 128 and 64 stays 64. The surplus lands in
  // m_data, so the caller's buffer needs only r.length bytes.
  uint32_t ask = (static_cast<uint32_t>(r.length) + 63) & ~63u, got = 0, err = 0;
  if (!m_pipes.ReadPipe(m_data.data(), ask, &got, &err)) {
    CoreTrace("USB Raw_ReadData Rx Error!");
    return 0;
  }
  if (got == 0) {
    CoreTrace("USB Raw_ReadData Rx 0 byte!");
    return 0;
  }
  if (r.buffer) std::memcpy(r.buffer, m_data.data(), r.length);
  return r.length;
}

// Counts by fragment, not by byte: if 200 bytes come in fragments of 50 and one byte differs, the
// result is 50. Without a buffer everything counts as different. 0 means either a full match or a
// failed exchange.
uint32_t UsbProtocol::Raw_ReadDataCompare(const RawDataRequest& r) {
  BeginCommand(RAW_READ_DATA, r.length);
  PutLe32(m_command + 4, r.address);
  FinishCommand();
  if (!Send("USB Raw_ReadData")) return 0;
  uint32_t remaining = r.length, position = 0, differing = 0;
  while (remaining > 0) {
    if (!ReadRawReply()) {
      CoreTrace("USB Raw_ReadData Rx Error!");
      return 0;
    }
    uint32_t l = ReplyLength();
    if (l == 0) {
      CoreTrace("USB Raw_ReadData Tx Error!");
      return 0;
    }
    if (l > kReplyDataBytes || l > remaining) {  // more than a reply holds or than was asked
      CoreTrace("USB Raw_ReadData fragment of %u bytes!", l);
      return 0;
    }
    if (!r.buffer || std::memcmp(m_reply + 4, r.buffer + position, l) != 0) differing += l;
    CoreTrace("chksum=%d Ret=%x", m_command[3], l);
    CoreTrace("USB Raw_ReadData OK!");
    remaining -= l;
    position += l;
  }
  return differing;
}

// No reply is read, so the returned count says what was sent, not what the device stored.
uint32_t UsbProtocol::Raw_WriteData(const RawDataRequest& r) {
  uint32_t remaining = r.length, sent = 0;
  bool first = true;
  while (remaining > 0) {
    // The address takes four bytes of the first packet's payload, which leaves 56 for data: 150
    // bytes go out as 56, 60 and 34.
    uint32_t n = std::min<uint32_t>(remaining, first ? 56 : 60);
    BeginCommand(RAW_WRITE_DATA, static_cast<uint16_t>(first ? (n | kFirstFragment) : n));
    if (first) {
      PutLe32(m_command + 4, r.address);
      std::memcpy(m_command + 8, r.buffer + sent, n);
    } else {
      std::memcpy(m_command + 4, r.buffer + sent, n);
    }
    FinishCommand();
    if (!Send("USB Raw_WriteData")) return 0;
    first = false;
    sent += n;
    remaining -= n;
  }
  return sent;
}

bool UsbProtocol::Raw_GetDevFirmVer(uint8_t version[32]) {
  BeginCommand(RAW_GET_DEV_FIRM_VER, 0);
  m_command[63] = 0xAB;
  FinishCommand();
  if (!SendAndReply("CUSB::Raw_GetDevFirmVer", false)) return false;
  // The prefix stands in for the length check; the 32 bytes after it are copied without adding a
  // terminator.
  if (std::memcmp(m_reply + 4, "FIRMVER_", 8) != 0) return false;
  if (version) std::memcpy(version, m_reply + 12, 32);
  return true;
}

uint8_t UsbProtocol::Raw_EraseBlock(uint32_t block) {
  BeginCommand(RAW_ERASE_BLOCK, 0);
  PutLe32(m_command + 4, block);
  FinishCommand();
  if (!SendAndReply("USB Raw_EraseBlock")) return 0;
  CoreTrace("chksum=%d Ret=%x", m_command[3], m_reply[4]);
  CoreTrace("USB Raw_EraseBlock OK!");
  return m_reply[4];
}

// `buffer` is both input and output: its 60 bytes are sent and then replaced by the reply's, but
// only when the exchange succeeds.
bool UsbProtocol::Raw_CheckBlankPack(uint8_t buffer[60]) {
  BeginCommand(RAW_CHECK_BLANK_PACK, 60);
  std::memcpy(m_command + 4, buffer, 60);
  FinishCommand();
  if (!SendAndReply("USB Raw_CheckBlankPack")) return false;
  std::memcpy(buffer, m_reply + 4, 60);
  CoreTrace("USB Raw_CheckBlankPack OK!");
  return true;
}

bool UsbProtocol::Raw_SetValue(uint32_t value) {
  BeginCommand(RAW_SET_VALUE, kFirstFragment);
  PutLe32(m_command + 4, value);
  FinishCommand();
  if (!Send("USB Raw_WriteData")) return false;
  return true;
}

bool UsbProtocol::Raw_SetParams(uint8_t byte4, uint32_t value1, uint32_t value2) {
  BeginCommand(RAW_SET_PARAMS, 0);
  m_command[4] = byte4;
  PutLe32(m_command + 8, value1);
  PutLe32(m_command + 12, value2);
  FinishCommand();
  if (!Send("USB Raw_SetCS")) return false;
  return true;
}

// Appends to what `destination` already holds; null reads the listing and drops it. After a
// failure the fragments received so far remain in it.
bool UsbProtocol::Raw_LS_DIR(std::vector<uint8_t>* destination) {
  BeginCommand(RAW_LS_DIR, 0);
  FinishCommand();
  if (!Send("USB Raw_LS_DIR")) return false;
  return ReadFragments("Raw_LS_DIR", [&](const uint8_t* data, uint32_t n) {
    if (destination) destination->insert(destination->end(), data, data + n);
  });
}

// The path goes out in pieces without its terminator, the first one marked. An empty path sends
// nothing and returns 0, the same as a failure.
uint32_t UsbProtocol::Raw_Set_Path(const char* path) {
  if (!path) return 0;
  uint32_t remaining = static_cast<uint32_t>(std::strlen(path)), sent = 0;
  bool first = true;
  while (remaining > 0) {
    uint32_t n = std::min(remaining, kReplyDataBytes);
    BeginCommand(RAW_SET_PATH, static_cast<uint16_t>(first ? (n | kFirstFragment) : n));
    std::memcpy(m_command + 4, path + sent, n);
    FinishCommand();
    if (!Send("USB Raw_Set_Path")) return 0;
    first = false;
    sent += n;
    remaining -= n;
  }
  return sent;
}

uint32_t UsbProtocol::Raw_FSCommand(uint8_t code) {
  CoreTrace("CMD: %02X \n", code);
  BeginCommand(code, 0);
  FinishCommand();
  if (!SendAndReply("CUSB::Raw_FSCommand", false)) return 0;
  uint16_t l = ReplyLength();
  if (l == 0) {
    CoreTrace("CUSB::Raw_FSCommand Tx Error!");
    return 0;
  }
  // Low byte first, at most four: data 0x34 0x12 with a length of 2 gives 0x1234.
  uint32_t value = 0;
  for (uint32_t i = 0; i < std::min<uint32_t>(l, 4); ++i)
    value |= static_cast<uint32_t>(m_reply[4 + i]) << (8 * i);
  CoreTrace("CUSB::Raw_FSCommand OK!");
  return value;
}

uint32_t UsbProtocol::Raw_RecListData(uint8_t* destination, uint32_t capacity) {
  BeginCommand(RAW_REC_LIST_DATA, 0);
  FinishCommand();
  if (!Send("USB Raw_RecListData")) return 0;
  uint32_t kept = 0;
  bool ok = ReadFragments("Raw_RecListData", [&](const uint8_t* data, uint32_t n) {
    // What does not fit the caller's buffer is read and dropped, so the
    // pipe holds nothing of this answer afterwards.
    uint32_t take = std::min(n, capacity - kept);
    if (take && destination) std::memcpy(destination + kept, data, take);
    // kept never passes capacity, so capacity - kept cannot wrap: with a capacity of 100, two
    // fragments of 60 bytes add 60 and then 40.
    kept += take;
  });
  return ok ? kept : 0;
}

// --- transfer commands ----------------------------------------------------------

bool UsbProtocol::Exchange(uint8_t subCommand) {
  // True says only that a full answer came; whether the device agreed is in m_answer. checksum,
  // param1 and param2 go out as last set, so a P_CHECK repeats the parameters of the command
  // before it.
  m_transfer.subCommand = subCommand;
  m_transfer.Encode(m_transferBlock);
  std::memset(m_answerBlock, 0, sizeof m_answerBlock);
  if (!vtusb_cmd_set(m_transferBlock, m_answerBlock, 1)) return false;
  m_answer = TransferAnswer::Decode(m_answerBlock);
  return true;
}

bool UsbProtocol::AnswerAccepted() const {
  return m_answer.command == kTransferSignature && m_answer.status == kTransferAccepted;
}

// Each piece is its own P_READ, data phase and P_CHECK. A failure returns 0 even if earlier pieces
// are already in `destination`.
uint32_t UsbProtocol::ReadBlock(uint32_t offset, uint32_t length, uint8_t* destination) {
  uint32_t remaining = length;
  while (remaining > 0) {
    uint32_t n = std::min(remaining, kBulkPieceBytes);
    m_transfer.checksum = 0;
    m_transfer.param1 = offset;
    m_transfer.param2 = n;
    if (!Exchange(P_READ)) return 0;
    if (!AnswerAccepted()) {
      ShowLinkMessage("vtusb_cmd_set >> Fail. >> [ucCmd:0x%02x],[ulParam1:0x%02x]",
                      m_answer.command, offset);
      return 0;
    }
    if (!ReadBulk(destination, n)) return 0;
    m_transfer.checksum = DataSum16(destination, n);
    if (!Exchange(P_CHECK)) return 0;
    if (!AnswerAccepted()) {
      ShowLinkMessage("vtusb_cmd_set >> Fail. >> [ucCmd:0x%02x],[ulParam1:0x%02x]",
                      m_answer.command, m_answer.status);
      return 0;
    }
    offset += n;
    destination += n;
    remaining -= n;
  }
  return length;
}

// Unlike ReadBlock, one P_WRITE and one P_CHECK cover the whole length, however many pieces
// WriteBulk makes of it.
uint32_t UsbProtocol::WriteBlock(uint32_t address, uint32_t length, const uint8_t* source) {
  m_transfer.checksum = 0;
  m_transfer.param1 = address;
  m_transfer.param2 = length;
  if (!Exchange(P_WRITE)) return 0;
  if (!AnswerAccepted()) {
    ShowLinkMessage("vtusb_cmd_set >> Fail. >> [ucCmd:0x%02x],[ulParam1:0x%02x]", m_answer.command,
                    address);
    return 0;
  }
  if (!WriteBulk(source, length, m_answer.value)) return 0;
  m_transfer.checksum = DataSum16(source, length);
  if (!Exchange(P_CHECK)) return 0;
  if (!AnswerAccepted()) {
    ShowLinkMessage("vtusb_cmd_set >> Fail. >> [ucCmd:0x%02x],[ulParam1:0x%02x]", m_answer.command,
                    m_answer.status);
    return 0;
  }
  return length;
}

bool UsbProtocol::TransferTest() {
  std::vector<uint8_t> pattern(kBulkPieceBytes), block(kBulkPieceBytes);
  for (uint32_t i = 0; i < kBulkPieceBytes; ++i) pattern[i] = static_cast<uint8_t>(i);
  m_transfer.param1 = 32000;
  m_transfer.param2 = 2048;
  if (!Exchange(P_TEST_START)) return false;
  // 32000 x 2048 = 65536000 bytes are expected; each piece has to arrive in a single full read and
  // hold the bytes 0 to 255 over and over.
  const uint32_t blocks = 32000u * 2048u / kBulkPieceBytes;
  for (uint32_t b = 0; b < blocks; ++b) {
    uint32_t got = 0, err = 0;
    if (!m_pipes.ReadPipe(block.data(), kBulkPieceBytes, &got, &err)) {
      ShowLinkMessage("ReadFile >> Fail. >> [%d]", static_cast<int>(err));
      return false;
    }
    if (got != kBulkPieceBytes) {
      ShowLinkMessage("ReadFile >> nBytesRead[%d] =! %d >> [%d]", static_cast<int>(got),
                      static_cast<int>(kBulkPieceBytes), static_cast<int>(err));
      return false;
    }
    if (block != pattern) {
      ShowLinkMessage("RX DATA MISMATCH.");
      return false;
    }
  }
  if (!Exchange(P_TEST_END)) {
    ShowLinkMessage("vtusb_cmd_set >> FAIL");
    return false;
  }
  if (m_answer.status != kTransferAccepted || m_answer.value != 0) {
    ShowLinkMessage("TEST FAIL. pr1:%d - pr2:%d", static_cast<int>(m_answer.status),
                    static_cast<int>(m_answer.value));
    return false;
  }
  return true;
}
