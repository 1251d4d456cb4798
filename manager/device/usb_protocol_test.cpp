// The link's byte-level behaviour against scripted pipes: what it writes,
// how it reads, and the worked values of the protocols.
#include "manager/device/usb_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Records every write; each read takes the next scripted answer (cut to the
// size asked for, as a pipe would deliver it).
class ScriptedPipes : public BulkPipes {
 public:
  // One element per WritePipe call, so a test can check how a transfer was cut into calls as well
  // as its bytes.
  std::vector<Bytes> writes;
  std::vector<uint32_t> readSizes;
  // Answers in the order the protocol will read them. An empty queue is how a test makes the next
  // read fail.
  std::deque<Bytes> reads;
  bool failWrites = false;

  bool WritePipe(const void* data, uint32_t size, uint32_t* transferred, uint32_t* error) override {
    if (failWrites) {
      *error = 31;
      return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    // The bytes are copied because UsbProtocol builds each command in the same member buffer, and
    // a stored pointer would show only the latest one.
    writes.emplace_back(p, p + size);
    *transferred = size;
    return true;
  }
  bool ReadPipe(void* data, uint32_t size, uint32_t* transferred, uint32_t* error) override {
    // Recorded before the queue is checked, so a read that fails is counted too; an empty
    // readSizes therefore proves that no read was attempted.
    readSizes.push_back(size);
    if (reads.empty()) {
      *error = 109;  // broken pipe
      return false;
    }
    Bytes& next = reads.front();
    uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(next.size()));
    // An empty scripted answer is a successful read of 0 bytes, which differs from the failure
    // above. The copy is skipped then because data() of an empty vector may be null.
    if (n) std::memcpy(data, next.data(), n);
    *transferred = n;
    // What did not fit stays at the front for the next read: 131072 scripted bytes serve two reads
    // of 65536. An empty answer also counts as used up, so it cannot block the queue.
    if (n == next.size())
      reads.pop_front();
    else
      next.erase(next.begin(), next.begin() + n);
    return true;
  }
};

// Builds a 64-byte raw reply with the length field in bytes 1 and 2 and data from byte 4. The
// length is not derived from the data, so a test can announce more or less than it supplies; the
// data itself must not exceed 60 bytes.
Bytes Reply(uint16_t length, const Bytes& data = {}) {
  Bytes r(kReplyPacketBytes, 0);
  PutLe16(&r[1], length);
  std::copy(data.begin(), data.end(), r.begin() + 4);
  return r;
}
// Builds a transfer answer. In the reply to P_WRITE, `value` carries the device's packet size.
Bytes Answer(uint32_t status, uint32_t value = 0, uint8_t cmd = kTransferSignature) {
  Bytes a(32, 0);
  TransferAnswer{cmd, status, value}.Encode(a.data());
  return a;
}

// Global because the handler is a plain function pointer and cannot carry the fixture; SetUp
// clears it so messages do not leak between tests.
std::vector<std::string> g_messages;
void RecordMessage(const char* text) { g_messages.push_back(text); }

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    SetLinkMessageHandler(RecordMessage);
  }
  void TearDown() override { SetLinkMessageHandler(nullptr); }
  ScriptedPipes pipes;
  // Declared after `pipes`, whose reference it keeps, so it is built later and destroyed first.
  UsbProtocol usb{pipes};
};

TEST_F(Link, ChecksumsAndSums) {
  uint8_t cmd[64] = {0x01};
  EXPECT_EQ(CalcChecksum(cmd), 0x01);
  cmd[0] = 0x02;
  cmd[4] = 0xF3;
  cmd[3] = 0x77;  // byte 3 is left out
  EXPECT_EQ(CalcChecksum(cmd), 0xF5);
  // 256 x 255 = 65280 = 0xFF00 still fits 16 bits; the 65536 bytes below sum to 255 x 65536, which
  // wraps to exactly 0.
  Bytes ff(256, 0xFF);
  EXPECT_EQ(DataSum16(ff.data(), ff.size()), 0xFF00);
  Bytes big(65536, 0xFF);
  EXPECT_EQ(DataSum16(big.data(), big.size()), 0);
}

TEST_F(Link, GetVerSendsOnePacketAndReadsTheTwoBytes) {
  pipes.reads.push_back(Reply(2, {1, 4}));
  uint8_t a = 0, b = 0;
  ASSERT_TRUE(usb.Raw_GetVer(&a, &b));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  ASSERT_EQ(pipes.writes.size(), 1u);
  Bytes expected(32, 0);
  expected[0] = 0x01;
  // The code is the only nonzero byte summed, so the checksum equals it.
  expected[3] = 0x01;
  EXPECT_EQ(pipes.writes[0], expected);
  EXPECT_EQ(pipes.readSizes, std::vector<uint32_t>{64});

  pipes.reads.push_back(Reply(0));
  EXPECT_FALSE(usb.Raw_GetVer(&a, &b)) << "L = 0: no answer";
  // Nothing is scripted any more, so the read itself fails, unlike the L = 0 reply before it.
  EXPECT_FALSE(usb.Raw_GetVer(&a, &b)) << "failed read";
}

TEST_F(Link, SetCsPacketAndResult) {
  pipes.reads.push_back(Reply(1, {0xF3}));
  EXPECT_EQ(usb.Raw_SetCS(0xF3), 0xF3);
  EXPECT_EQ(pipes.writes[0][0], 0x02);
  // 0x02 + 0xF3 = 0xF5: the code and the selector make up the whole sum.
  EXPECT_EQ(pipes.writes[0][3], 0xF5);
  EXPECT_EQ(pipes.writes[0][4], 0xF3);
  EXPECT_EQ(usb.Raw_SetCS(0xF3), 0) << "failed read gives 0";
}

TEST_F(Link, SetPathFragments) {
  std::string p19 = "\\\\mtd1\\REC00001.ADP";
  ASSERT_EQ(p19.size(), 19u);
  // No reply is scripted, yet the full length comes back: success does not depend on an answer.
  EXPECT_EQ(usb.Raw_Set_Path(p19.c_str()), 19u);
  ASSERT_EQ(pipes.writes.size(), 1u);
  // 0x8000 marks the first fragment and 0x13 is its 19 bytes.
  EXPECT_EQ(GetLe16(&pipes.writes[0][1]), 0x8013);
  EXPECT_EQ(std::string(pipes.writes[0].begin() + 4, pipes.writes[0].begin() + 23), p19);
  // 0x30 + 0x13 + 0x80 + the path's bytes (3 x '\\' 276, "mtd1" 374, "REC" 218,
  // "00001" 241, '.' 46, "ADP" 213: 1368) = 1563 = 6 x 256 + 0x1B.
  EXPECT_EQ(pipes.writes[0][3], 0x1B);

  pipes.writes.clear();
  std::string p70(70, 'x');
  EXPECT_EQ(usb.Raw_Set_Path(p70.c_str()), 70u);
  ASSERT_EQ(pipes.writes.size(), 2u);
  // 70 bytes split into 60 (0x3C) and 10 (0x0A); only the first fragment carries the 0x8000 bit.
  EXPECT_EQ(GetLe16(&pipes.writes[0][1]), 0x803C);
  EXPECT_EQ(GetLe16(&pipes.writes[1][1]), 0x000A);
  // An empty path returns 0, the same value as a failed write, so the result alone cannot tell
  // them apart.
  EXPECT_EQ(usb.Raw_Set_Path(""), 0u);
  pipes.failWrites = true;
  EXPECT_EQ(usb.Raw_Set_Path(p19.c_str()), 0u);
}

TEST_F(Link, FsCommandValues) {
  // Little-endian 00 10 02 00 is 0x00021000 = 135168.
  pipes.reads.push_back(Reply(4, {0x00, 0x10, 0x02, 0x00}));
  EXPECT_EQ(usb.Raw_FSCommand(FS_SIZE), 135168u);
  EXPECT_EQ(pipes.writes[0][0], FS_SIZE);
  EXPECT_EQ(GetLe16(&pipes.writes[0][1]), 0);
  pipes.reads.push_back(Reply(2, {0x34, 0x12, 0xFF, 0xFF}));
  EXPECT_EQ(usb.Raw_FSCommand(FS_SIZE), 0x1234u) << "only L bytes count";
  // With L = 0 the result is 0 even though a data byte is present.
  pipes.reads.push_back(Reply(0, {1}));
  EXPECT_EQ(usb.Raw_FSCommand(FS_OPEN), 0u);
}

TEST_F(Link, RecListFragments) {
  pipes.reads.push_back(Reply(60, Bytes(60, 1)));
  pipes.reads.push_back(Reply(60, Bytes(60, 2)));
  pipes.reads.push_back(Reply(0x8000 + 8, Bytes(8, 3)));
  Bytes buf(200, 0);
  // 60 + 60 + 8 = 128; the checks below look at both sides of the fragment joins and at the first
  // byte past the end.
  EXPECT_EQ(usb.Raw_RecListData(buf.data(), 200), 128u);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[60], 2);
  EXPECT_EQ(buf[127], 3);
  EXPECT_EQ(buf[128], 0);

  // A last fragment without data ends the answer.
  pipes.reads.push_back(Reply(60, Bytes(60, 4)));
  // Length 0 with the last-fragment bit is a valid end, whereas a plain 0 fails the command.
  pipes.reads.push_back(Reply(0x8000));
  EXPECT_EQ(usb.Raw_RecListData(buf.data(), 200), 60u);
}

TEST_F(Link, RecListBounds) {
  // More than the buffer holds: the rest is read and dropped.
  for (int i = 0; i < 4; ++i) pipes.reads.push_back(Reply(60, Bytes(60, static_cast<uint8_t>(i))));
  pipes.reads.push_back(Reply(0x8000 + 60, Bytes(60, 9)));
  Bytes buf(130, 0xEE);
  Bytes guard(16, 0xEE);
  buf.insert(buf.end(), guard.begin(), guard.end());
  // 300 bytes are announced and 130 kept: two whole fragments and 10 bytes of the third.
  EXPECT_EQ(usb.Raw_RecListData(buf.data(), 130), 130u);
  EXPECT_EQ(Bytes(buf.begin() + 130, buf.end()), guard) << "nothing written past the buffer";
  // Fragments left in the pipe would be taken for the answer to the next command.
  EXPECT_TRUE(pipes.reads.empty()) << "the whole answer was read";

  // A fragment announcing more than a reply can hold fails the command.
  pipes.reads.push_back(Reply(61, Bytes(60, 1)));
  EXPECT_EQ(usb.Raw_RecListData(buf.data(), 130), 0u);
  pipes.reads.push_back(Reply(0x8000 + 0x7FFF));
  EXPECT_EQ(usb.Raw_RecListData(buf.data(), 130), 0u);
  // L = 0 in the middle.
  pipes.reads.push_back(Reply(60, Bytes(60, 1)));
  pipes.reads.push_back(Reply(0));
  // The 60 bytes already received do not count: a broken answer yields 0, not a partial length.
  EXPECT_EQ(usb.Raw_RecListData(buf.data(), 130), 0u);
}

TEST_F(Link, ReadBlockExchangesPerPiece) {
  Bytes data(131072);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // Each piece of 65536 takes three reads: the answer to P_READ, the data, then the answer to
  // P_CHECK.
  for (int piece = 0; piece < 2; ++piece) {
    pipes.reads.push_back(Answer(15));
    pipes.reads.push_back(Bytes(data.begin() + piece * 65536, data.begin() + (piece + 1) * 65536));
    pipes.reads.push_back(Answer(15));
  }
  Bytes out(131072);
  ASSERT_EQ(usb.ReadBlock(0, 131072, out.data()), 131072u);
  EXPECT_EQ(out, data);
  // Two command blocks per piece; the data phase of a read writes nothing.
  ASSERT_EQ(pipes.writes.size(), 4u);
  struct Want {
    uint8_t sub;
    uint16_t sum;
    uint32_t p1, p2;
  };
  // i * 7 runs through every byte value once in each 256 bytes: 256 x 32640
  // per piece = 8355840 = 127 x 65536 + 0x8000.
  const uint16_t sum0 = 0x8000, sum1 = 0x8000;
  // P_CHECK repeats the offset and length of its P_READ and adds the sum of the data received. The
  // offset moves on by 65536 for the second piece.
  const Want want[] = {{P_READ, 0, 0, 65536},
                       {P_CHECK, sum0, 0, 65536},
                       {P_READ, 0, 65536, 65536},
                       {P_CHECK, sum1, 65536, 65536}};
  for (int i = 0; i < 4; ++i) {
    const Bytes& w = pipes.writes[i];
    ASSERT_EQ(w.size(), 32u);
    EXPECT_EQ(w[0], 0x50);
    EXPECT_EQ(w[1], want[i].sub) << i;
    EXPECT_EQ(GetLe16(&w[2]), want[i].sum) << i;
    EXPECT_EQ(GetLe32(&w[8]), want[i].p1) << i;
    EXPECT_EQ(GetLe32(&w[12]), want[i].p2) << i;
    for (int b : {4, 5, 6, 7}) EXPECT_EQ(w[b], 0);
    for (int b = 16; b < 32; ++b) EXPECT_EQ(w[b], 0);
  }
  // Answers are 32-byte reads; the data phase asks for 65536 at a time.
  EXPECT_EQ(pipes.readSizes, (std::vector<uint32_t>{32, 65536, 32, 32, 65536, 32}));
}

TEST_F(Link, ReadBlockRefusalsAndShortTransfers) {
  Bytes out(1000);
  // Any status other than 15 is a refusal; here it comes before the data phase, so no data is
  // scripted.
  pipes.reads.push_back(Answer(14));
  EXPECT_EQ(usb.ReadBlock(0x1234, 1000, out.data()), 0u);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "vtusb_cmd_set >> Fail. >> [ucCmd:0x50],[ulParam1:0x1234]");

  g_messages.clear();
  pipes.reads.push_back(Answer(15));
  pipes.reads.push_back(Bytes(1000, 1));
  pipes.reads.push_back(Answer(3));
  // All 1000 bytes arrived, but a refused P_CHECK still makes the result 0.
  EXPECT_EQ(usb.ReadBlock(0, 1000, out.data()), 0u);
  // The bracketed value is now the status of the answer, 3, whereas the refused P_READ above
  // reported its offset, 0x1234.
  EXPECT_EQ(g_messages.at(0), "vtusb_cmd_set >> Fail. >> [ucCmd:0x50],[ulParam1:0x03]");

  // Data arriving in pieces is assembled; a read of nothing ends the transfer.
  pipes.reads.push_back(Answer(15));
  pipes.reads.push_back(Bytes(400, 1));
  pipes.reads.push_back(Bytes(600, 2));
  pipes.reads.push_back(Answer(15));
  EXPECT_EQ(usb.ReadBlock(0, 1000, out.data()), 1000u);
  pipes.reads.push_back(Answer(15));
  pipes.reads.push_back(Bytes(400, 1));
  pipes.reads.push_back(Bytes());
  EXPECT_EQ(usb.ReadBlock(0, 1000, out.data()), 0u);
}

TEST_F(Link, WriteBulkPiecesAndPadding) {
  struct Case {
    uint32_t length, packet;
    std::vector<size_t> sent;
  };
  // 192 = 3 x 64 gets one extra byte, so the transfer ends in a short packet; 100 is no multiple
  // and needs none. Being a multiple is not enough, as 4096 goes out unpadded. 70000 is cut into
  // 65536 + 4464, and the full first piece is not padded.
  const Case cases[] = {
      {192, 64, {193}},           {4096, 64, {4096}},
      {100, 64, {100}},           {512, 512, {513}},  // 512 counts as 256: 512 is a multiple of it
      {70000, 64, {65536, 4464}}, {256, 0, {256}},    // packet size 0 pads nothing
  };
  for (const Case& c : cases) {
    pipes.writes.clear();
    Bytes src(c.length, 0x5A);
    ASSERT_EQ(usb.WriteBulk(src.data(), c.length, c.packet), 1);
    std::vector<size_t> sent;
    for (const Bytes& w : pipes.writes) sent.push_back(w.size());
    EXPECT_EQ(sent, c.sent) << c.length << "/" << c.packet;
  }
}

TEST_F(Link, ReadBulkAsksAtMost65536) {
  pipes.reads.push_back(Bytes(131072, 1));
  Bytes out(131072);
  ASSERT_EQ(usb.ReadBulk(out.data(), 131072), 1);
  EXPECT_EQ(pipes.readSizes, (std::vector<uint32_t>{65536, 65536}));
  pipes.readSizes.clear();
  // A length of 0 succeeds without touching the pipe.
  EXPECT_EQ(usb.ReadBulk(out.data(), 0), 1);
  EXPECT_TRUE(pipes.readSizes.empty());
}

TEST_F(Link, CmdSetWithoutAnswerReadsNothing) {
  uint8_t block[32] = {0x50, P_TEST_END};
  uint8_t answer[32];
  EXPECT_EQ(usb.vtusb_cmd_set(block, answer, 0), 1);
  EXPECT_TRUE(pipes.readSizes.empty());
  pipes.failWrites = true;
  EXPECT_EQ(usb.vtusb_cmd_set(block, answer, 1), 0);
  // 31 is the code ScriptedPipes put in `error`, so the system's error reaches the message.
  EXPECT_EQ(g_messages.back(), "WriteFile >> Fail. >> [31]");
}

TEST_F(Link, WriteBlockUsesTheDevicePacketSize) {
  Bytes src(192, 3);
  // The 64 here decides the padding below: 192 is a multiple of it, so 193 bytes are sent.
  pipes.reads.push_back(Answer(15, 64));
  pipes.reads.push_back(Answer(15));
  EXPECT_EQ(usb.WriteBlock(0x100, 192, src.data()), 192u);
  ASSERT_EQ(pipes.writes.size(), 3u);
  EXPECT_EQ(pipes.writes[0][1], P_WRITE);
  EXPECT_EQ(pipes.writes[1].size(), 193u);
  EXPECT_EQ(pipes.writes[2][1], P_CHECK);
  EXPECT_EQ(GetLe16(&pipes.writes[2][2]), 192 * 3);
  EXPECT_EQ(GetLe32(&pipes.writes[2][8]), 0x100u) << "P_CHECK keeps the P_WRITE parameters";
  // The length stays at the 192 bytes asked for, without the padding byte.
  EXPECT_EQ(GetLe32(&pipes.writes[2][12]), 192u);
}

}  // namespace
