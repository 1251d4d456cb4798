// The real link (CUSB) and vtmtool against the real micsim over named pipes,
// under Wine: listing, saving, and the faults the simulator plays.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "manager/device/usb.h"
#include "manager/recordings/audio.h"
#include "tests/support/micsim_process.h"
#include "tests/support/store.h"
#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

namespace fs = std::filesystem;
using teststore::Bytes;
using teststore::ReadAll;

using testsim::Micsim;

wintest::RunResult Vtmtool(const std::string& args) {
  wintest::RunResult r;
  EXPECT_TRUE(wintest::RunCapture(wintest::ExeDir() + "vtmtool.exe", args, &r)) << args;
  return r;
}

class VtmtoolDevice : public ::testing::Test {
 protected:
  teststore::Store store;
  testpaths::TempFolder out{"saved"};
};

TEST_F(VtmtoolDevice, ListShowsEveryRecord) {
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  wintest::RunResult r = Vtmtool("list");
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  // The ADP recording is ffmpeg's 4-second voice four times over: 00:16.
  r.output.erase(std::remove(r.output.begin(), r.output.end(), '\r'), r.output.end());
  EXPECT_EQ(r.output,
            "00001\tADP\t1\tFirst Song\tREC00001.ADP\t00:16"
            "\n00002\tMP2\t2\tSecond Song\trec00002.mp2\t-\n");
}

TEST_F(VtmtoolDevice, SaveWritesWhatSaveWrites) {
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  // An old file of the same name is replaced.
  teststore::WriteAll(out / "REC00002.MP2", Bytes(100000, 1));
  wintest::RunResult r = Vtmtool("save \"" + out.path() + "\"");
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_NE(r.output.find("REC00001.WAV 100%"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2 recording(s) saved."), std::string::npos) << r.output;

  // ADP: through the decoder; MP2: as stored, without its last 512 bytes.
  std::string ref = out / "ref.wav";
  ASSERT_TRUE(ConvertAdpToWav(store.adp.data() + 512, static_cast<uint32_t>(store.adp.size() - 512),
                              ref.c_str()));
  EXPECT_EQ(ReadAll(out / "REC00001.WAV"), ReadAll(ref));
  EXPECT_EQ(ReadAll(out / "REC00002.MP2"), Bytes(store.mp2.begin(), store.mp2.end() - 512));

  // One song by its number.
  fs::remove(out / "REC00001.WAV");
  fs::remove(out / "REC00002.MP2");
  r = Vtmtool("save \"" + out.path() + "\" 2");
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(out / "REC00001.WAV"));
  EXPECT_TRUE(fs::exists(out / "REC00002.MP2"));
  r = Vtmtool("save \"" + out.path() + "\" 7");
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_NE(r.output.find("no recording with song number 7"), std::string::npos) << r.output;
}

struct FaultCase {
  const char* name;
  const char* faults;
  unsigned exitCode;
  const char* says;
};

class VtmtoolFaults : public VtmtoolDevice, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(VtmtoolFaults, ClearMessageAndNothingSavedAsComplete) {
  const FaultCase& c = GetParam();
  Micsim sim(store.dir.path(), c.faults);
  ASSERT_TRUE(sim.ready);
  wintest::RunResult r = Vtmtool("save \"" + out.path() + "\" 1");
  EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out / "REC00001.WAV"));
  EXPECT_FALSE(fs::exists(out / "REC00001.WAV.part"));
}

INSTANTIATE_TEST_SUITE_P(
    Micsim, VtmtoolFaults,
    ::testing::Values(
        FaultCase{"refused_transfer", "--refuse-transfer 3", 1u, "vtusb_cmd_set >> Fail."},
        FaultCase{"zero_length_open", "--zero-length-raw 5", 1u, "reading song 00001"},
        FaultCase{"short_read", "--short-read 2", 1u, "ReadFile >> Fail."},
        FaultCase{"unplugged", "--vanish-after 100000", 1u, "ReadFile >> Fail."},
        FaultCase{"wrong_device", "--wrong-version", 2u, "Usb Device Not Found."}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(VtmtoolNoDevice, ListSaysUsbDeviceNotFound) {
  SetEnvironmentVariableA("VT_DEVICE_PATH", "\\\\.\\pipe\\vtmic-nobody-here");
  wintest::RunResult r = Vtmtool("list");
  SetEnvironmentVariableA("VT_DEVICE_PATH", nullptr);
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_NE(r.output.find("Usb Device Not Found."), std::string::npos) << r.output;
  // Without the variable the link asks SetupAPI, which finds no microphone here.
  r = Vtmtool("list");
  EXPECT_EQ(r.exitCode, 2u);
}

TEST(LinkDiscovery, PresenceAndPipePaths) {
  teststore::Store store;
  {
    Micsim sim(store.dir.path());
    ASSERT_TRUE(sim.ready);
    CUSB usb;
    EXPECT_TRUE(usb.IsDevicePresent());
    char path[kDevicePathChars];
    ASSERT_TRUE(CUSB::GetUsbDeviceFileName(DeviceInterfaceGuid, path)) << GetLastError();
    EXPECT_EQ(std::string(path), sim.name);
    ASSERT_TRUE(usb.Open());
    EXPECT_TRUE(usb.IsOpen());
    uint8_t a = 0, b = 0;
    ASSERT_TRUE(usb.Raw_GetVer(&a, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4);
    EXPECT_TRUE(usb.Open()) << "opening again replaces the pair";
    ASSERT_TRUE(usb.Raw_GetVer(&a, &b));
    EXPECT_TRUE(usb.Close());
    EXPECT_FALSE(usb.IsOpen());

    // A path that leaves no room for "\PIPE01" fails before opening anything.
    std::string longName = sim.name + std::string(250 - sim.name.size(), 'x');
    SetEnvironmentVariableA("VT_DEVICE_PATH", longName.c_str());
    EXPECT_EQ(usb.OpenPipe("PIPE01"), INVALID_HANDLE_VALUE);
    std::string tooLong(300, 'x');
    SetEnvironmentVariableA("VT_DEVICE_PATH", tooLong.c_str());
    EXPECT_FALSE(usb.IsDevicePresent());
  }
  CUSB usb;
  EXPECT_FALSE(usb.IsDevicePresent()) << "micsim has ended";
  EXPECT_FALSE(usb.Open());
  uint8_t a, b;
  EXPECT_FALSE(usb.Raw_GetVer(&a, &b));
}

// The Manager opens the device anew for every job, and sends its first
// command at once: the answer must reach the new pair of pipes even while
// the device still writes to the pair just closed. A lost answer leaves the
// read waiting for ever; micsim's end (the pipes break) ends it here.
TEST(LinkDiscovery, EveryAnswerReachesThePipesOpenedAnew) {
  teststore::Store store;
  Micsim sim(store.dir.path());
  ASSERT_TRUE(sim.ready);
  CUSB usb;
  const int kRounds = 1000;
  std::atomic<int> round{0};
  std::atomic<bool> failed{false};
  std::thread worker([&] {
    for (; round < kRounds; ++round) {
      uint8_t a = 0, b = 0;
      if (!usb.Open() || !usb.Raw_GetVer(&a, &b) || a != 1 || b != 4) {
        failed = true;
        return;
      }
    }
  });
  bool done = wintest::WaitUntil([&] { return round == kRounds || failed; }, 30000);
  if (!done) sim.process.Kill();
  worker.join();
  EXPECT_TRUE(done) << "no answer after opening the device anew, round " << round;
  EXPECT_FALSE(failed) << "round " << round;
}

}  // namespace
