// The link and the simulated microphone in one process: the recordings
// feature's protocol steps end to end, and the faults micsim can play.
#include "tools/micsim/device_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manager/device/usb_protocol.h"
#include "manager/recordings/records.h"
#include "manager/recordings/transfer.h"
#include "tests/support/store.h"
#include "tests/support/testpaths.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The link's pipes connected straight to the device model.
class Loopback : public BulkPipes {
 public:
  explicit Loopback(DeviceModel& d) : m_device(d) {}
  // HostWrite runs the command before it returns, so the answer is already queued when the link
  // calls ReadPipe, and no thread or waiting is needed.
  bool WritePipe(const void* data, uint32_t size, uint32_t* transferred, uint32_t* error) override {
    if (m_device.Vanished()) {
      *error = 232;  // the pipe is being closed
      return false;
    }
    m_device.HostWrite(static_cast<const uint8_t*>(data), size);
    *transferred = size;
    return true;
  }
  // Hands out one device piece over as many reads as the link needs, and does not join two pieces
  // in one read. If 4096 bytes are asked of a 65536-byte piece, 61440 stay in m_pending for the
  // next calls.
  bool ReadPipe(void* data, uint32_t size, uint32_t* transferred, uint32_t* error) override {
    if (m_pending.empty()) {
      Bytes piece;
      if (!m_device.PopOutput(&piece)) {
        *error = m_device.Vanished() ? 109 : 121;  // broken pipe / nothing came
        return false;
      }
      // Reported as a successful read of 0 bytes. It cannot go through m_pending, where empty
      // means that the next piece must be fetched.
      if (piece.empty()) {  // the device ended the transfer early
        *transferred = 0;
        return true;
      }
      m_pending = std::move(piece);
    }
    uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(m_pending.size()));
    std::memcpy(data, m_pending.data(), n);
    m_pending.erase(m_pending.begin(), m_pending.begin() + n);
    *transferred = n;
    return true;
  }

 private:
  DeviceModel& m_device;
  Bytes m_pending;
};

// Global because RecordMessage is a plain function and cannot reach the fixture; SetUp empties it
// so that one test does not see another's messages.
std::vector<std::string> g_messages;
void RecordMessage(const char* text) { g_messages.push_back(text); }

using teststore::Store;

// A test must call Start before it uses List or usb, as the pointers are null until then.
class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    SetLinkMessageHandler(RecordMessage);
  }
  void TearDown() override { SetLinkMessageHandler(nullptr); }
  // A failed ASSERT_TRUE leaves only this function, not the test. The objects are built in this
  // order because the link works on the pipes and the pipes on the model.
  void Start(DeviceFaults faults = {}) {
    model = std::make_unique<DeviceModel>(store.dir.path(), faults);
    std::string error;
    ASSERT_TRUE(model->Load(&error)) << error;
    pipes = std::make_unique<Loopback>(*model);
    usb = std::make_unique<UsbProtocol>(*pipes);
  }
  // The fetch result is not looked at, so callers have to check the size of the table.
  std::vector<RecordEntry> List() {
    std::vector<RecordEntry> table;
    FetchRecordList(*usb, &table);
    return table;
  }
  // Members are destroyed from the last to the first, so the model closes its open file before the
  // store goes away.
  Store store;
  std::unique_ptr<DeviceModel> model;
  std::unique_ptr<Loopback> pipes;
  std::unique_ptr<UsbProtocol> usb;
};

TEST_F(Device, AnswersAsTheMicrophone) {
  Start();
  uint8_t a = 0, b = 0;
  ASSERT_TRUE(usb->Raw_GetVer(&a, &b));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  std::vector<RecordEntry> list = List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Title(), "First Song");
  EXPECT_EQ(list[0].type, kRecordAdp);
  EXPECT_EQ(list[0].year, 109);
  EXPECT_EQ(list[0].length, store.adp.size() - 1024) << "ADP length from the file's size";
  EXPECT_EQ(list[1].type, kRecordMp2);
  EXPECT_EQ(list[1].partition, 2);
}

TEST_F(Device, ReadsRecordingFilesWithProgress) {
  Start();
  std::vector<RecordEntry> list = List();
  ASSERT_EQ(list.size(), 2u);
  std::vector<int> percents;
  Bytes block;
  ASSERT_TRUE(ReadRecordingFile(*usb, list[0], &block, [&](uint32_t total, uint32_t done) {
    percents.push_back(ReadProgressPercent(total, done));
  }));
  EXPECT_EQ(block, store.adp);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // One progress call is expected for each started step, hence the division rounded up: 10 bytes
  // in steps of 4 would give (10 + 3) / 4 = 3 calls.
  EXPECT_EQ(percents.size(), (store.adp.size() + kReadFileStep - 1) / kReadFileStep);
  EXPECT_EQ(usb->Raw_FSCommand(FS_SIZE), 0u) << "the device file was closed";

  ASSERT_TRUE(ReadRecordingFile(*usb, list[1], &block));
  EXPECT_EQ(block, store.mp2);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(Device, GuardsItsDataAndItsStore) {
  Start();
  // A P_CHECK whose sum does not match what was sent is refused.
  usb->Raw_SetCS(kReadFileSelector);
  usb->Raw_Set_Path("\\\\mtd1\\REC00001.ADP");
  ASSERT_EQ(usb->Raw_FSCommand(FS_OPEN), 1u);
  uint8_t cmd[32], answer[32];
  TransferCommand{P_READ, 0, 0, 100}.Encode(cmd);
  ASSERT_EQ(usb->vtusb_cmd_set(cmd, answer, 1), 1);
  EXPECT_EQ(TransferAnswer::Decode(answer).status, kTransferAccepted);
  Bytes data(100);
  // The data is queued behind the answer and has to be read before the next command, whose answer
  // would otherwise be looked for in these bytes.
  ASSERT_EQ(usb->ReadBulk(data.data(), 100), 1);
  // Adding 1 within 16 bits gives a different sum in every case; even 0xFFFF becomes 0.
  TransferCommand{P_CHECK, static_cast<uint16_t>(DataSum16(data.data(), 100) + 1), 0, 100}.Encode(
      cmd);
  ASSERT_EQ(usb->vtusb_cmd_set(cmd, answer, 1), 1);
  EXPECT_NE(TransferAnswer::Decode(answer).status, kTransferAccepted);
  // A read past the end of the file is refused.
  TransferCommand{P_READ, 0, static_cast<uint32_t>(store.adp.size() - 10), 100}.Encode(cmd);
  // Only 10 bytes are left at that offset and 100 are asked for. A refused read queues no data, so
  // nothing has to be drained before the next command.
  ASSERT_EQ(usb->vtusb_cmd_set(cmd, answer, 1), 1);
  EXPECT_NE(TransferAnswer::Decode(answer).status, kTransferAccepted);
  usb->Raw_FSCommand(FS_CLOSE);

  // Paths that leave the store do not open; neither does a path without the file target.
  for (const char* path : {"\\\\mtd1\\..\\secret.txt", "\\\\mtd1\\..", "\\\\mtd\\REC00001.ADP",
                           "mtd1\\REC00001.ADP", "\\\\mtd1\\sub\\x.adp", "\\\\mtd1\\nothere.adp"}) {
    // The paths fail on different rules, in turn: a backslash inside the name, the name "..", no
    // partition digits, no leading backslashes, a subfolder, and a well-formed name with no file
    // behind it.
    usb->Raw_Set_Path(path);
    EXPECT_EQ(usb->Raw_FSCommand(FS_OPEN), 0u) << path;
  }
  usb->Raw_SetCS(0x01);
  // The same path opened at the start of this test, so only the selected target can explain the
  // refusal.
  usb->Raw_Set_Path("\\\\mtd1\\REC00001.ADP");
  EXPECT_EQ(usb->Raw_FSCommand(FS_OPEN), 0u) << "another target selected";
}

TEST_F(Device, WritesAndSelfTest) {
  Start();
  Bytes src(70000);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13);
  ASSERT_EQ(usb->WriteBlock(0x2000, 70000, src.data()), 70000u);
  // Limited to the 70000 bytes of the source, because the model would also keep a padding byte.
  EXPECT_EQ(Bytes(model->LastWrite().begin(), model->LastWrite().begin() + 70000), src);
  Bytes small(192, 9);  // 192 is a multiple of the packet size 64: one byte more on the wire
  ASSERT_EQ(usb->WriteBlock(0, 192, small.data()), 192u);
  // Not 70193: each P_WRITE clears what the one before it left.
  EXPECT_EQ(model->LastWrite().size(), 193u);
  EXPECT_TRUE(usb->TransferTest());
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(Device, ServesUpTo2048RecordsInFragmentsOf60) {
  DeviceFaults f;
  f.records = 2048;
  Start(f);
  std::vector<RecordEntry> list = List();
  ASSERT_EQ(list.size(), 2048u);
  // Song numbers are made as index + 1, so the right last record shows that the fragments arrived
  // in full and in order.
  EXPECT_EQ(list[2047].songNumber, 2048u);
  EXPECT_EQ(list[2047].Title(), "Song 2048");
}

struct FaultCase {
  const char* name;
  DeviceFaults faults;
  const char* message;  // what the link shows, or nullptr
};

class Faults : public Device, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, EndTheReadWithNothingHalfDone) {
  Start(GetParam().faults);
  std::vector<RecordEntry> list = List();
  // The list has to succeed before the fault strikes, so the cases number their faults past it.
  ASSERT_EQ(list.size(), 2u);
  Bytes block;
  EXPECT_FALSE(ReadRecordingFile(*usb, list[0], &block));
  // Must hold even when earlier blocks had already arrived, as in the case that cuts the second
  // read short.
  EXPECT_TRUE(block.empty());
  if (GetParam().message) {
    ASSERT_FALSE(g_messages.empty());
    // rfind from position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(g_messages[0].rfind(GetParam().message, 0), 0u) << g_messages[0];
  }
}

// Reads and checks share one count and alternate: 1 is the first read, 2 its check, 3 the second
// read and 4 the second check.
DeviceFaults Refuse(int n) {
  DeviceFaults f;
  f.refuseTransfer = n;
  return f;
}
DeviceFaults ZeroRaw(int n) {
  DeviceFaults f;
  f.zeroLengthRaw = n;
  return f;
}
// Counts P_READ commands only, unlike Refuse.
DeviceFaults Short(int n) {
  DeviceFaults f;
  f.shortRead = n;
  return f;
}
// Counts bytes of file data, so the recording must be longer than the limit for the fault to
// happen.
DeviceFaults Vanish(uint64_t bytes) {
  DeviceFaults f;
  f.vanishAfter = bytes;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Device, Faults,
    ::testing::Values(
        FaultCase{"refused_first_read", Refuse(1),
                  "vtusb_cmd_set >> Fail. >> [ucCmd:0x50],[ulParam1:0x00]"},
        FaultCase{"refused_second_check", Refuse(4),
                  "vtusb_cmd_set >> Fail. >> [ucCmd:0x50],[ulParam1:0x0e]"},
        // Raw commands: 1 the list, 2 SetCS, 3 nothing (Set_Path has no answer), 3 FS_OPEN.
        FaultCase{"zero_length_open", ZeroRaw(3), nullptr},
        FaultCase{"short_read", Short(2), "ReadFile >> nBytesRead[0]"},
        FaultCase{"vanish", Vanish(200000), "ReadFile >> Fail. >> [109]"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST_F(Device, WrongVersionAndZeroLengthList) {
  DeviceFaults f;
  f.wrongVersion = true;
  // Raw_GetVer is raw command 1 and the list is 2, so the order of the two calls below decides
  // which one gets the empty reply.
  f.zeroLengthRaw = 2;
  Start(f);
  uint8_t a = 0, b = 0;
  ASSERT_TRUE(usb->Raw_GetVer(&a, &b));
  EXPECT_EQ(b, 5);
  Bytes buf(1024);
  EXPECT_EQ(usb->Raw_RecListData(buf.data(), 1024), 0u);
}

}  // namespace
