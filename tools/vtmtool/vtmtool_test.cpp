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

#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test fills temporary folders with fixture files or made-up bytes, runs the tool as a child
// process through Vtmtool, and judges it by exit code, printed text and the files it leaves.
// ReadAll and Samples turn a written WAV back into numbers, which are compared with stored
// reference samples. Converted pictures are checked only for existing under the expected name.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, so a missing output shows up later as a
  // failed size check.
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}
void WriteAll(const std::string& path, const Bytes& b) {
  // The stream is a temporary, so it is closed when this statement ends and the file is complete
  // before the tool reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string Tool() { return wintest::ExeDir() + "vtmtool.exe"; }

wintest::RunResult Vtmtool(const std::string& args) {
  wintest::RunResult r;
  // A failed start is recorded but does not stop the test; the caller then gets a default
  // RunResult.
  EXPECT_TRUE(wintest::RunCapture(Tool(), args, &r)) << args;
  return r;
}

// Keeps a path with spaces as one argument. Quotes inside the string are not escaped.
std::string Q(const std::string& s) { return "\"" + s + "\""; }

// 16-bit samples after `skip` header bytes.
std::vector<int16_t> Samples(const Bytes& b, size_t skip) {
  // The size test comes first because the subtraction is unsigned and would wrap for a file
  // shorter than its header. An odd last byte is dropped: 47 bytes with skip 44 give 1 sample.
  std::vector<int16_t> s(b.size() > skip ? (b.size() - skip) / 2 : 0);
  if (!s.empty()) std::memcpy(s.data(), b.data() + skip, s.size() * 2);
  return s;
}

TEST(VtmtoolWav, DeviceRecordingFilesOfBothTypes) {
  testpaths::TempFolder dir("wav");
  // ADP as the device stores it: "EGRD" header, ADPCM, 512 trailing bytes.
  Bytes adpcm = ReadAll(testpaths::Fixture("audio/voice.adpcm"));
  Bytes adp(512, 0);
  std::memcpy(adp.data(), "EGRD", 4);
  adp.insert(adp.end(), adpcm.begin(), adpcm.end());
  // These bytes must not be decoded. At 256 samples per 128-byte block they would add 4 blocks, or
  // 1024 frames, and break the size check below.
  adp.insert(adp.end(), 512, 0x11);
  WriteAll(dir / "REC00001.ADP", adp);
  // MP2 followed by 512 bytes.
  Bytes mp2 = ReadAll(testpaths::Fixture("audio/song-44100-2.mp2"));
  Bytes mp2File = mp2;
  mp2File.insert(mp2File.end(), 512, 0x22);
  WriteAll(dir / "rec2.mp2", mp2File);

  // Against ffmpeg's decoding of the same data: the ADPCM sample for sample
  // (each on both channels, whole 128-byte blocks), the MP2 to within the
  // rounding of two decoders.
  wintest::RunResult r = Vtmtool("wav " + Q(dir / "REC00001.ADP") + " " + Q(dir / "a.wav"));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  std::vector<int16_t> voice = Samples(ReadAll(testpaths::Fixture("audio/voice.ref.s16")), 0);
  std::vector<int16_t> a = Samples(ReadAll(dir / "a.wav"), 44);
  // The division comes first so that a partial last block is dropped: 1000 bytes are 7 whole
  // blocks, so 1792 frames and 3584 samples in the stereo output.
  size_t frames = adpcm.size() / 128 * 256;
  // The size checks are ASSERTs because the loop below indexes both vectors without bounds checks.
  ASSERT_EQ(a.size(), frames * 2);
  ASSERT_LE(frames, voice.size());
  // Counting the differences gives one failure line instead of one for each wrong sample.
  size_t mismatches = 0;
  for (size_t i = 0; i < frames; ++i)
    mismatches += (a[2 * i] != voice[i]) + (a[2 * i + 1] != voice[i]);
  EXPECT_EQ(mismatches, 0u);

  r = Vtmtool("wav " + Q(dir / "rec2.mp2") + " " + Q(dir / "b.wav"));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  std::vector<int16_t> song = Samples(ReadAll(testpaths::Fixture("audio/song-44100-2.ref.s16")), 0);
  std::vector<int16_t> b = Samples(ReadAll(dir / "b.wav"), 44);
  ASSERT_EQ(b.size(), song.size()) << "every frame, nothing of the 512 trailing bytes";
  // Sums are kept in double because a few squared 16-bit samples already exceed the range of an
  // int.
  double signal = 0, noise = 0;
  for (size_t i = 0; i < song.size(); ++i) {
    signal += double(song[i]) * song[i];
    noise += (double(song[i]) - b[i]) * (double(song[i]) - b[i]);
  }
  // 60 dB is a power ratio of 10^6, so the RMS error must stay under a thousandth of the RMS
  // signal: under 5 for a signal of RMS 5000.
  EXPECT_GT(signal, 1e6 * noise) << "within 60 dB of ffmpeg's decoding";
}

TEST(VtmtoolWav, ClearMessagesOnBadInput) {
  testpaths::TempFolder dir("wavbad");
  WriteAll(dir / "notes.txt", Bytes(2000, 1));
  WriteAll(dir / "tiny.adp", Bytes(100, 1));
  struct Case {
    std::string args;
    const char* says;
  };
  for (const Case& c :
       {Case{"wav " + Q(dir / "notes.txt") + " " + Q(dir / "x.wav"), "not a recording"},
        Case{"wav " + Q(dir / "tiny.adp") + " " + Q(dir / "x.wav"), "too short"},
        Case{"wav " + Q(dir / "missing.adp") + " " + Q(dir / "x.wav"), "cannot read"},
        Case{"wav", "usage"}}) {
    wintest::RunResult r = Vtmtool(c.args);
    // Any nonzero code will do here; the message is what tells the cases apart.
    EXPECT_NE(r.exitCode, 0u) << c.args;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // The three cases that name an output share x.wav, so one check after the loop shows that none
  // of them left a file.
  EXPECT_FALSE(fs::exists(dir / "x.wav"));
}

TEST(VtmtoolEbj, ConvertsWhatThePageWouldListIntoBackground) {
  testpaths::TempFolder card("card"), src("src");
  // The inner dot and the upper-case extension are deliberate: only the last extension may be
  // replaced, giving beach.day.ebj, and PNG must be accepted like png.
  fs::copy_file(testpaths::Fixture("pictures/small/picture.png"), src / "beach.day.PNG");
  fs::copy_file(testpaths::Fixture("pictures/large/picture.tga"), src / "big.tga");
  { std::ofstream(src / "fake.jpg") << "not a picture"; }
  { std::ofstream(src / "notes.txt") << "text"; }

  wintest::RunResult r =
      Vtmtool("ebj " + Q(card.path()) + " " + Q(src / "beach.day.PNG") + " " + Q(src / "big.tga"));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_NE(r.output.find("beach.day.PNG: ok"), std::string::npos) << r.output;
  // The test never creates BACKGROUND, so the tool has to.
  EXPECT_TRUE(fs::exists(card / "BACKGROUND\\beach.day.ebj"));
  EXPECT_TRUE(fs::exists(card / "BACKGROUND\\big.ebj"));

  // Two different refusals in one run: fake.jpg passes the extension test and fails on content,
  // notes.txt fails on its extension. Seeing both messages also shows that the first refusal does
  // not end the run.
  r = Vtmtool("ebj " + Q(card.path()) + " " + Q(src / "fake.jpg") + " " + Q(src / "notes.txt"));
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(r.output.find("fake.jpg: not a picture (content not recognised)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("notes.txt: not a picture (extension not accepted)"), std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(card / "BACKGROUND\\fake.ebj"));
}

}  // namespace
