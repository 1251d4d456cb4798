// vtmtool wav and ebj as a real program under Wine, on files made by ffmpeg
// and ImageMagick.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manager/recordings/audio.h"
#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}
void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string Tool() { return wintest::ExeDir() + "vtmtool.exe"; }

wintest::RunResult Vtmtool(const std::string& args) {
  wintest::RunResult r;
  EXPECT_TRUE(wintest::RunCapture(Tool(), args, &r)) << args;
  return r;
}

std::string Q(const std::string& s) { return "\"" + s + "\""; }

TEST(VtmtoolWav, DeviceRecordingFilesOfBothTypes) {
  testpaths::TempFolder dir("wav");
  // ADP as the device stores it: "EGRD" header, ADPCM, 512 trailing bytes.
  Bytes adpcm = ReadAll(testpaths::Fixture("audio/voice.adpcm"));
  Bytes adp(512, 0);
  std::memcpy(adp.data(), "EGRD", 4);
  adp.insert(adp.end(), adpcm.begin(), adpcm.end());
  adp.insert(adp.end(), 512, 0x11);
  WriteAll(dir / "REC00001.ADP", adp);
  // MP2 followed by 512 bytes.
  Bytes mp2 = ReadAll(testpaths::Fixture("audio/song-44100-2.mp2"));
  Bytes mp2File = mp2;
  mp2File.insert(mp2File.end(), 512, 0x22);
  WriteAll(dir / "rec2.mp2", mp2File);

  wintest::RunResult r = Vtmtool("wav " + Q(dir / "REC00001.ADP") + " " + Q(dir / "a.wav"));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  ASSERT_TRUE(ConvertAdpToWav(adp.data() + 512, static_cast<uint32_t>(adp.size() - 512),
                              (dir / "ref-a.wav").c_str()));
  EXPECT_EQ(ReadAll(dir / "a.wav"), ReadAll(dir / "ref-a.wav"));

  r = Vtmtool("wav " + Q(dir / "rec2.mp2") + " " + Q(dir / "b.wav"));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  ASSERT_EQ(ConvertMp2ToWav(mp2.data(), static_cast<uint32_t>(mp2.size()),
                            (dir / "ref-b.wav").c_str()),
            0);
  EXPECT_EQ(ReadAll(dir / "b.wav"), ReadAll(dir / "ref-b.wav"));
}

TEST(VtmtoolWav, ClearMessagesOnBadInput) {
  testpaths::TempFolder dir("wavbad");
  WriteAll(dir / "notes.txt", Bytes(2000, 1));
  WriteAll(dir / "tiny.adp", Bytes(100, 1));
  struct Case {
    std::string args;
    const char* says;
  };
  for (const Case& c : {Case{"wav " + Q(dir / "notes.txt") + " " + Q(dir / "x.wav"), "not a recording"},
                        Case{"wav " + Q(dir / "tiny.adp") + " " + Q(dir / "x.wav"), "too short"},
                        Case{"wav " + Q(dir / "missing.adp") + " " + Q(dir / "x.wav"), "cannot read"},
                        Case{"wav", "usage"}}) {
    wintest::RunResult r = Vtmtool(c.args);
    EXPECT_NE(r.exitCode, 0u) << c.args;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  EXPECT_FALSE(fs::exists(dir / "x.wav"));
}

TEST(VtmtoolEbj, ConvertsWhatThePageWouldListIntoBackground) {
  testpaths::TempFolder card("card"), src("src");
  fs::copy_file(testpaths::Fixture("pictures/small/picture.png"), src / "beach.day.PNG");
  fs::copy_file(testpaths::Fixture("pictures/large/picture.tga"), src / "big.tga");
  { std::ofstream(src / "fake.jpg") << "not a picture"; }
  { std::ofstream(src / "notes.txt") << "text"; }

  wintest::RunResult r = Vtmtool("ebj " + Q(card.path()) + " " + Q(src / "beach.day.PNG") + " " +
                             Q(src / "big.tga"));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_NE(r.output.find("beach.day.PNG: ok"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(card / "BACKGROUND\\beach.day.ebj"));
  EXPECT_TRUE(fs::exists(card / "BACKGROUND\\big.ebj"));

  r = Vtmtool("ebj " + Q(card.path()) + " " + Q(src / "fake.jpg") + " " + Q(src / "notes.txt"));
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(r.output.find("fake.jpg: not a picture (content not recognised)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("notes.txt: not a picture (extension not accepted)"), std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(card / "BACKGROUND\\fake.ebj"));
}

}  // namespace
