/*
 * Plays the device in memory: host bytes enter through HostWrite, which cuts them into command
 * packets, and the answers wait in m_output until PopOutput takes them one piece at a time. A
 * packet's first byte picks the raw or the transfer handler, and the two share one open store
 * file. Reading a recording needs a fixed order: select the file target, set the path, FS_OPEN,
 * then P_READ for a block and P_CHECK for its sum. P_WRITE switches HostWrite from packets to
 * plain data until the announced bytes have come. Nothing here locks, so calls must not overlap
 * between threads.
 */
#include "tools/micsim/device_model.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "manager/device/usb_protocol.h"

namespace fs = std::filesystem;

namespace {

// Must stay different from kTransferAccepted, which is all the tests check of a refusal.
constexpr uint32_t kRefused = 0x0E;
// Used both for the padding rule below and as the value in the P_WRITE answer, so the two stay in
// step.
constexpr uint32_t kDevicePacketSize = 64;
// Both the size of a self-test piece and the divisor that turns the requested amount into a number
// of pieces.
constexpr uint32_t kTestBlock = 65536;

// The sum keeps its low 8 bits: 200 + 100 = 300 gives 44.
uint8_t Sum8(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

// Bytes the host's WriteBulk sends for a data phase of `length` bytes: its
// last piece gets one more byte when it is a multiple of the packet size but
// not of 2048.
uint32_t BulkBytesOnTheWire(uint32_t length) {
  // Without this, length - 1 would wrap around to the largest 32-bit value.
  if (length == 0) return 0;
  // Dividing length - 1 rather than length makes an exact multiple of the piece size count as a
  // full last piece, not as an empty one. For 192 bytes the last piece is 192, a multiple of 64
  // but not of 2048, so 193 bytes are expected; 2048 stays 2048.
  uint32_t last = length - kBulkPieceBytes * ((length - 1) / kBulkPieceBytes);
  bool pad = last % 2048 != 0 && last % kDevicePacketSize == 0;
  return length + (pad ? 1 : 0);
}

}  // namespace

std::vector<uint8_t> FrameAdpRecording(const std::vector<uint8_t>& adpcm) {
  // The two 512-byte areas are the 1024 bytes Load subtracts from the file size to get an ADP
  // length, so the two places must change together.
  std::vector<uint8_t> file(512 + adpcm.size() + 512, 0);
  std::memcpy(file.data(), "EGRD", 4);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!adpcm.empty()) std::memcpy(file.data() + 512, adpcm.data(), adpcm.size());
  return file;
}

std::vector<uint8_t> FrameMp2Recording(const std::vector<uint8_t>& mp2) {
  std::vector<uint8_t> file(mp2.size() + 512, 0);
  if (!mp2.empty()) std::memcpy(file.data(), mp2.data(), mp2.size());
  return file;
}

DeviceModel::DeviceModel(std::string storeDir, DeviceFaults faults)
    : m_store(std::move(storeDir)), m_faults(faults) {}

DeviceModel::~DeviceModel() { CloseFile(); }

bool DeviceModel::Load(std::string* error) {
  m_records.clear();
  // Zero is a valid setting and gives an empty list; only a negative one goes on to the store.
  // Made-up records have no files behind them, so listing them works without any store content.
  if (m_faults.records >= 0) {
    int n = std::min(m_faults.records, 2048);
    for (int i = 0; i < n; ++i) {
      RecordEntry e{};
      e.partition = 1;
      e.songNumber = static_cast<uint32_t>(i + 1);
      std::snprintf(e.title, sizeof e.title, "Song %d", i + 1);
      std::snprintf(e.fileName, sizeof e.fileName, "SYN%05d.ADP", i + 1);
      // Lengths cycle through 60 to 259 seconds at 16000 bytes per second; the first record gets
      // 960000.
      e.length = 16000u * static_cast<uint32_t>(60 + i % 200);
      e.year = 120;
      e.type = kRecordAdp;
      m_records.push_back(e);
    }
    return true;
  }
  std::ifstream in(fs::path(m_store) / "records.tsv");
  if (!in) {
    if (error) *error = "no records.tsv in " + m_store;
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops the carriage return of a file with Windows line ends, which would otherwise become
    // part of the file name in the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    // A trailing tab adds no empty field, so a row whose file name is missing counts six fields
    // and is rejected here.
    if (f.size() != 7) {
      if (error)
        *error = "records.tsv line " + std::to_string(lineNo) + ": want 7 tab-separated fields";
      return false;
    }
    RecordEntry e{};
    e.songNumber = static_cast<uint32_t>(std::stoul(f[0]));
    // Texts may fill their field without a terminator, as on the device.
    std::memcpy(e.title, f[1].data(), std::min(f[1].size(), sizeof e.title));
    e.nation = static_cast<uint8_t>(std::stoul(f[2]));
    e.quality = static_cast<uint8_t>(std::stoul(f[3]));
    unsigned year = static_cast<unsigned>(std::stoul(f[4]));
    // The year is kept as an offset from 1900 to fit one byte: 2009 becomes 109, and anything
    // before 1900 becomes 0.
    e.year = static_cast<uint8_t>(year >= 1900 ? year - 1900 : 0);
    e.partition = static_cast<uint8_t>(std::stoul(f[5]));
    std::memcpy(e.fileName, f[6].data(), std::min(f[6].size(), sizeof e.fileName));
    // Depends on the file name copied just above, so the order matters.
    e.type = static_cast<uint8_t>(RecordTypeOf(e.FileName().c_str()));
    // An ADP recording's length is its ADPCM byte count (one byte per 1/16000 s).
    std::error_code ec;
    uintmax_t size = fs::file_size(fs::path(m_store) / ("mtd" + f[5]) / f[6], ec);
    // The size test keeps the subtraction from wrapping. A file of 17024 bytes gives 16000, one
    // second of sound. A missing file is no error here: like an MP2 recording, it keeps length 0.
    if (!ec && e.type == kRecordAdp && size >= 1024) e.length = static_cast<uint32_t>(size - 1024);
    m_records.push_back(e);
  }
  return true;
}

// Accepts any split of the stream. An incomplete packet stays in m_input for the next call, and
// one call may hold several packets or a P_WRITE packet followed by its data. Handled bytes are
// counted in pos and erased once at the end, so the pointer given to HandlePacket stays valid
// while it runs.
void DeviceModel::HostWrite(const uint8_t* data, size_t size) {
  if (m_vanished) return;
  m_input.insert(m_input.end(), data, data + size);
  size_t pos = 0;
  for (;;) {
    // Checked anew on each round because the packet just handled may have been a P_WRITE; what
    // follows it is data and must not be read as a command.
    if (m_writeExpected > 0) {  // a P_WRITE data phase
      size_t take = std::min<size_t>(m_writeExpected, m_input.size() - pos);
      m_written.insert(m_written.end(), m_input.begin() + pos, m_input.begin() + pos + take);
      pos += take;
      m_writeExpected -= static_cast<uint32_t>(take);
      if (m_writeExpected > 0) break;
      continue;
    }
    if (m_input.size() - pos < kCommandPacketBytes) break;
    HandlePacket(m_input.data() + pos);
    pos += kCommandPacketBytes;
    if (m_vanished) break;
  }
  m_input.erase(m_input.begin(), m_input.begin() + pos);
}

bool DeviceModel::PopOutput(std::vector<uint8_t>* piece) {
  if (m_vanished) return false;
  if (!m_output.empty()) {
    *piece = std::move(m_output.front());
    m_output.pop_front();
    return true;
  }
  // Test blocks are made one by one, and only when m_output is empty. So the answer to
  // P_TEST_START goes out ahead of them, and a large test does not fill memory.
  if (m_testBlocksLeft > 0) {
    --m_testBlocksLeft;
    piece->resize(kTestBlock);
    for (uint32_t i = 0; i < kTestBlock; ++i) (*piece)[i] = static_cast<uint8_t>(i);
    return true;
  }
  return false;
}

void DeviceModel::HandlePacket(const uint8_t* p) {
  // Both kinds of packet share one stream, so no raw command code may equal the transfer
  // signature.
  if (p[0] == kTransferSignature)
    HandleTransfer(p);
  else
    HandleRaw(p);
}

// The length goes out as given, including a fragment flag in its top bit; the flag is masked off
// only to count the bytes copied. The checksum covers those data bytes alone, not the 4-byte
// header.
void DeviceModel::Reply(uint8_t code, const uint8_t* data, uint16_t length) {
  std::vector<uint8_t> r(kReplyPacketBytes, 0);
  r[0] = code;
  PutLe16(&r[1], length);
  uint32_t n = std::min<uint32_t>(length & 0x7FFF, kReplyDataBytes);
  if (data && n) std::memcpy(&r[4], data, n);
  r[3] = Sum8(&r[4], n);
  m_output.push_back(std::move(r));
}

void DeviceModel::ReplyValue(uint8_t code, uint32_t value) {
  uint8_t v[4];
  PutLe32(v, value);
  Reply(code, v, 4);
}

void DeviceModel::HandleRaw(const uint8_t* p) {
  // Counts silent commands and those with a bad checksum too, so a zeroLengthRaw number must allow
  // for them.
  ++m_rawCount;
  uint8_t code = p[0];
  uint16_t length = GetLe16(p + 1);
  bool answers = code != RAW_WRITE_DATA && code != RAW_SET_VALUE && code != RAW_SET_PATH &&
                 code != RAW_SET_PARAMS;
  // Returns before the switch, so the command has no effect on the device state, and a command
  // without an answer is simply dropped.
  if (m_faults.zeroLengthRaw && m_rawCount == m_faults.zeroLengthRaw) {
    if (answers) Reply(code, nullptr, 0);
    return;
  }
  // The checksum covers the 64-byte buffer; of it only the 32 bytes sent can
  // be checked (GetDevFirmVer adds its byte 63, 0xAB). Payloads that reach
  // past byte 31 cannot be checked at all.
  uint8_t buf[kCommandBufferBytes] = {};
  std::memcpy(buf, p, kCommandPacketBytes);
  if (code == RAW_GET_DEV_FIRM_VER) buf[63] = 0xAB;
  bool longPayload = code == RAW_WRITE_DATA || code == RAW_CHECK_BLANK_PACK ||
                     (code == RAW_SET_PATH && (length & 0x7FFF) > 28);
  if (!longPayload && CalcChecksum(buf) != p[3]) {
    if (answers) Reply(code, nullptr, 0);
    return;
  }

  switch (code) {
    case RAW_GET_VER: {
      uint8_t v[2] = {1, static_cast<uint8_t>(m_faults.wrongVersion ? 5 : 4)};
      Reply(code, v, 2);
      break;
    }
    case RAW_SET_CS:
      m_target = p[4];
      Reply(code, &m_target, 1);
      break;
    case RAW_GET_INF: {
      uint8_t v[2] = {0x10, 0x01};
      Reply(code, v, 2);
      break;
    }
    case RAW_READ_DATA:  // no memory to show: zeros, in the bulk form
      // Rounds up to whole 64-byte packets, so 100 becomes 128. Length 0 queues nothing, because
      // an empty piece would mean a transfer that ended early.
      if (length) m_output.push_back(std::vector<uint8_t>((length + 63u) & ~63u, 0));
      break;
    case RAW_GET_DEV_FIRM_VER: {
      uint8_t v[40] = {};
      std::memcpy(v, "FIRMVER_", 8);
      std::memcpy(v + 8, "MICSIM 1.0", 10);
      Reply(code, v, 40);
      break;
    }
    case RAW_ERASE_BLOCK: {
      uint8_t ok = 1;
      Reply(code, &ok, 1);
      break;
    }
    case RAW_CHECK_BLANK_PACK: {
      uint8_t blank[60];
      std::memset(blank, 0xFF, sizeof blank);
      Reply(code, blank, 60);
      break;
    }
    case FS_CMD_21:
      ReplyValue(code, 0);
      break;
    case RAW_LS_DIR: {
      std::string listing;
      for (const RecordEntry& e : m_records)
        listing += "mtd" + std::to_string(e.partition) + "\\" + e.FileName() + "\n";
      const auto* d = reinterpret_cast<const uint8_t*>(listing.data());
      size_t n = listing.size(), pos = 0;
      // A do-while, so that an empty listing still sends one reply, with length 0 and the
      // last-fragment flag. A listing of 130 bytes goes out as 60, 60 and 10, and one of 120 as 60
      // and 60 with the flag on the second.
      do {
        size_t take = std::min<size_t>(kReplyDataBytes, n - pos);
        bool last = pos + take == n;
        Reply(code, d + pos, static_cast<uint16_t>(take | (last ? kLastFragment : 0)));
        pos += take;
      } while (pos < n);
      break;
    }
    case RAW_SET_PATH: {
      uint32_t n = std::min<uint32_t>(length & 0x7FFF, 28);  // what the 32-byte packet holds
      // A path longer than one packet arrives in fragments; the first one clears the old path and
      // the others append to it.
      if (length & kFirstFragment) m_path.clear();
      m_path.append(reinterpret_cast<const char*>(p + 4), n);
      break;
    }
    case FS_OPEN: {
      // Closing first means a failed open leaves no file behind, so later FS_SIZE and P_READ
      // cannot use the previous one.
      CloseFile();
      std::string file;
      if (m_target == kReadFileSelector && ResolvePath(&file)) {
        m_file = std::fopen(file.c_str(), "rb");
        if (m_file) {
          std::error_code ec;
          m_fileSize = static_cast<uint32_t>(fs::file_size(file, ec));
        }
      }
      ReplyValue(code, m_file ? 1 : 0);
      break;
    }
    case FS_SIZE:
      ReplyValue(code, m_file ? m_fileSize : 0);
      break;
    case FS_CLOSE:
      CloseFile();
      ReplyValue(code, 1);
      break;
    case RAW_REC_LIST_DATA: {
      if (m_faults.slowListMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_faults.slowListMs));
      if (m_faults.hold) m_faults.hold();
      std::vector<uint8_t> list = ListAnswer();
      size_t pos = 0;
      do {
        size_t take = std::min<size_t>(kReplyDataBytes, list.size() - pos);
        bool last = pos + take == list.size();
        Reply(code, list.data() + pos, static_cast<uint16_t>(take | (last ? kLastFragment : 0)));
        pos += take;
      } while (pos < list.size());
      break;
    }
    case RAW_WRITE_DATA:
    case RAW_SET_VALUE:
    case RAW_SET_PARAMS:
      break;  // accepted, no answer
    default:
      Reply(code, nullptr, 0);  // unknown: no answer
      break;
  }
}

std::vector<uint8_t> DeviceModel::ListAnswer() const {
  std::vector<uint8_t> out;
  for (const RecordEntry& e : m_records) {
    // The offsets are the wire layout: the title must end before byte 44, where the file name
    // starts. The record's type is not sent.
    uint8_t r[kRecordBytes] = {};
    r[0] = e.partition;
    r[1] = e.nation;
    r[2] = e.quality;
    r[3] = e.year;
    PutLe32(r + 4, e.length);
    PutLe32(r + 8, e.songNumber);
    std::memcpy(r + 12, e.title, sizeof e.title);
    std::memcpy(r + 44, e.fileName, sizeof e.fileName);
    out.insert(out.end(), r, r + kRecordBytes);
  }
  return out;
}

// "\\mtdN\name" to STORE/mtdN/name, refusing anything else: the path comes
// from the host and must not reach outside the store.
bool DeviceModel::ResolvePath(std::string* file) const {
  const std::string& p = m_path;
  // Seven characters are the least before a name: the five of the prefix, one digit and a
  // backslash.
  if (p.size() < 7 || p.compare(0, 5, "\\\\mtd") != 0) return false;
  size_t i = 5;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
  // Index 5 means no digit was found, and an index above 8 means more than three.
  if (i == 5 || i > 8 || i >= p.size() || p[i] != '\\') return false;
  std::string partition = p.substr(5, i - 5);
  std::string name = p.substr(i + 1);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("\\/:*?\"<>|") != std::string::npos)
    return false;
  fs::path full = fs::path(m_store) / ("mtd" + partition) / name;
  std::error_code ec;
  // The error_code form returns false for a missing file instead of throwing, and folders fail as
  // well.
  if (!fs::is_regular_file(full, ec)) return false;
  *file = full.string();
  return true;
}

void DeviceModel::CloseFile() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_fileSize = 0;
}

void DeviceModel::Answer(uint32_t status, uint32_t value) {
  std::vector<uint8_t> a(VT_USB_DATA_COM_PACKET_SIZE);
  TransferAnswer{kTransferSignature, status, value}.Encode(a.data());
  m_output.push_back(std::move(a));
}

void DeviceModel::HandleTransfer(const uint8_t* p) {
  ++m_transferCount;
  TransferCommand c = TransferCommand::Decode(p);
  if (m_faults.refuseTransfer && m_transferCount == m_faults.refuseTransfer) {
    Answer(kRefused);
    return;
  }
  switch (c.subCommand) {
    case P_READ: {
      ++m_readCount;
      if (m_faults.slowReadMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_faults.slowReadMs));
      if (m_faults.hold) m_faults.hold();
      // The offset is checked before it is subtracted, and the two parameters are not added, since
      // their sum could wrap. In a file of 1000 bytes, 100 bytes at offset 900 pass and 101 are
      // refused.
      if (!m_file || c.param2 == 0 || c.param2 > kBulkPieceBytes || c.param1 > m_fileSize ||
          c.param2 > m_fileSize - c.param1) {
        Answer(kRefused);
        m_haveSum = false;
        return;
      }
      std::vector<uint8_t> data(c.param2);
      std::fseek(m_file, static_cast<long>(c.param1), SEEK_SET);
      size_t got = std::fread(data.data(), 1, data.size(), m_file);
      // The file on disk can have become shorter since FS_OPEN took its size.
      if (got != data.size()) {
        Answer(kRefused);
        m_haveSum = false;
        return;
      }
      Answer(kTransferAccepted);
      // Taken over the whole block before a fault below can shorten the data or the buffer is
      // moved into the queue.
      m_lastSum = DataSum16(data.data(), data.size());
      m_haveSum = true;
      // Sending exactly the limit does not trigger this; the next byte does. With a limit of
      // 200000 and 199000 bytes sent, a block of 2000 is cut to 1000.
      if (m_faults.vanishAfter && m_fileBytesSent + data.size() > m_faults.vanishAfter) {
        data.resize(static_cast<size_t>(m_faults.vanishAfter - m_fileBytesSent));
        m_fileBytesSent += data.size();
        if (!data.empty()) m_output.push_back(std::move(data));
        m_vanished = true;  // the pipe layer sends what is queued, then closes
        return;
      }
      if (m_faults.shortRead && m_readCount == m_faults.shortRead) {
        data.resize(data.size() / 2);
        m_fileBytesSent += data.size();
        m_output.push_back(std::move(data));
        m_output.emplace_back();  // the transfer ends short
        return;
      }
      m_fileBytesSent += data.size();
      m_output.push_back(std::move(data));
      break;
    }
    case P_WRITE:
      m_written.clear();
      // Includes the host's padding byte, which therefore also ends up in m_written. Left
      // uncounted, it would be taken for the start of the next command.
      m_writeExpected = BulkBytesOnTheWire(c.param2);
      m_lastSum = 0;
      m_haveSum = false;
      Answer(kTransferAccepted, kDevicePacketSize);
      break;
    case P_CHECK: {
      if (!m_haveSum && !m_written.empty()) {  // after a write: the sum of what came
        // The limit by param2 leaves out a padding byte: with 193 bytes held and 192 given, the
        // sum covers 192.
        size_t n = std::min<size_t>(m_written.size(), c.param2);
        m_lastSum = DataSum16(m_written.data(), n);
        m_haveSum = true;
      }
      bool ok = m_haveSum && c.checksum == m_lastSum;
      // The sum of a read serves one P_CHECK only.
      m_haveSum = false;
      Answer(ok ? kTransferAccepted : kRefused);
      break;
    }
    case P_TEST_START:
      Answer(kTransferAccepted);
      // The product is formed in 64 bits because two 32-bit factors can exceed 32. An amount that
      // is not a whole number of blocks is rounded down.
      m_testBlocksLeft =
          static_cast<uint32_t>(static_cast<uint64_t>(c.param1) * c.param2 / kTestBlock);
      break;
    case P_TEST_END:
      m_testBlocksLeft = 0;
      Answer(kTransferAccepted, 0);
      break;
    default:
      Answer(kRefused);
      break;
  }
}
