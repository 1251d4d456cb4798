// Recording audio against the worked values and against ffmpeg as a peer:
// ffmpeg encodes the ADPCM and MP2 inputs and decodes them independently.
#include "manager/recordings/audio.h"
#include "manager/recordings/mp2convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "tests/support/testpaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector and no error, so a test that relies on a
// fixture should check its size first.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}
// Copies the bytes as they lie, so the file must have the host's byte order. The count is rounded
// down: 7 bytes give 3 samples.
std::vector<int16_t> ReadS16(const std::string& path) {
  Bytes b = ReadAll(path);
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}
// The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 would
// reach the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Audio(const std::string& name) { return testpaths::Fixture("audio/" + name); }

// The WAV file's header fields, and its samples.
struct Wav {
  Bytes bytes;
  std::vector<int16_t> samples;  // interleaved left, right
  explicit Wav(const std::string& path) : bytes(ReadAll(path)) {
    if (bytes.size() >= kWavHeaderBytes) {
      samples.resize((bytes.size() - kWavHeaderBytes) / 2);
      std::memcpy(samples.data(), bytes.data() + kWavHeaderBytes, samples.size() * 2);
    }
  }
};

// Checks the header against a data size and rate given by the test. The ASSERT leaves only this
// helper, so the calling test still runs on after a file that is too short.
void ExpectStandardHeader(const Bytes& b, uint32_t dataBytes, uint32_t rate = 32000) {
  ASSERT_GE(b.size(), kWavHeaderBytes);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own tag and size field, so it is the file size minus 8: 44 + 4096
  // - 8 = 4132 for 4096 data bytes.
  EXPECT_EQ(Le32(&b[4]), dataBytes + 36);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(&b[16]), 16u);
  EXPECT_EQ(Le16(&b[20]), 1);
  EXPECT_EQ(Le16(&b[22]), 2);
  EXPECT_EQ(Le32(&b[24]), rate);
  EXPECT_EQ(Le32(&b[28]), rate * 4);
  EXPECT_EQ(Le16(&b[32]), 4);
  EXPECT_EQ(Le16(&b[34]), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(Le32(&b[40]), dataBytes);
  EXPECT_EQ(b.size(), kWavHeaderBytes + dataBytes);
}

// Does not reset the decoder, so the test decides whether a call starts afresh or goes on from the
// last one. A byte holds two nibbles and each value is written twice, hence 4 samples, or 8 bytes,
// for an input byte.
std::vector<int16_t> Decode(const Bytes& in) {
  std::vector<int16_t> out(in.size() * 4);
  EXPECT_EQ(DecodeAdpcm(in.data(), out.data(), in.size()), in.size() * 8);
  return out;
}

// --- ADPCM ----------------------------------------------------------------

TEST(Adpcm, WorkedValuesFromReset) {
  // Worked from the step of 127 after a reset: nibble 0 adds 127 / 8 = 15, nibble 8 is the same
  // with the sign bit set, and nibble 7 adds 127 * 15 / 8 = 238. A 7 also enlarges the step, here
  // to 304, so the second one adds 570 and gives 808.
  struct Case {
    Bytes in;
    std::vector<int16_t> out;
  };
  for (const Case& c : {Case{{0x00}, {15, 15, 30, 30}}, Case{{0x88}, {-15, -15, -30, -30}},
                        Case{{0x77, 0x77}, {238, 238, 808, 808, 2174, 2174, 5451, 5451}}}) {
    ResetAdpcm();
    EXPECT_THAT(Decode(c.in), ::testing::ElementsAreArray(c.out));
  }
}

TEST(Adpcm, StateCarriesOnUntilReset) {
  ResetAdpcm();
  Decode({0x77});
  // 2174 is the third value of the 0x77, 0x77 case above: the second call begins with the step and
  // predictor that two nibbles left behind.
  EXPECT_EQ(Decode({0x77})[0], 2174) << "the second call goes on from the first";
  ResetAdpcm();
  EXPECT_EQ(Decode({0x77})[0], 238);
}

TEST(Adpcm, StepAndPredictorStayInTheirRanges) {
  // The step's floor: nibble 0 from reset keeps the step at 127 (+15 a sample).
  ResetAdpcm();
  // Five bytes are ten values, the left ones at even indexes, so the run is 15, 30 and so on to
  // 150. A step that fell below 127, say to 114, would make the later rises smaller.
  std::vector<int16_t> up = Decode(Bytes(5, 0x00));
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(up[2 * i], 15 * static_cast<int>(i + 1));

  // Saturating upward: the predictor stops at 32767 and the step at 24576,
  // so one nibble 8 (-1) then takes exactly 24576 / 8 off.
  ResetAdpcm();
  std::vector<int16_t> high = Decode(Bytes(200, 0x77));
  EXPECT_EQ(high.back(), 32767);
  EXPECT_EQ(Decode({0x08})[0], 32767 - 3072);

  ResetAdpcm();
  std::vector<int16_t> low = Decode(Bytes(200, 0xFF));
  EXPECT_EQ(low.back(), -32768);
  for (size_t i = 1; i < low.size(); i += 2) {
    EXPECT_EQ(low[i], low[i - 1]) << "left = right";
  }
}

TEST(Adpcm, DecodesFfmpegsYamahaAdpcmExactlyAsFfmpeg) {
  Bytes adpcm = ReadAll(Audio("voice.adpcm"));
  std::vector<int16_t> ref = ReadS16(Audio("voice.ref.s16"));
  ASSERT_GT(adpcm.size(), 10000u);
  ASSERT_EQ(ref.size(), adpcm.size() * 2);

  // Framed as the device stores it: 512-byte header, data, 512 trailing bytes.
  Bytes file(kRecordingHeaderBytes, 0);
  std::memcpy(file.data(), "EGRD", 4);
  file.insert(file.end(), adpcm.begin(), adpcm.end());
  file.insert(file.end(), 512, 0xA5);
  // The length counts the data and the 512 trailing bytes but not the header, and the pointer
  // passed below is moved past the header to match. With 512 more in the length, the converter
  // would take the trailer for four blocks of audio.
  uint32_t length = static_cast<uint32_t>(file.size() - kRecordingHeaderBytes);
  testpaths::TempFile wav("voice.wav");
  ASSERT_TRUE(ConvertAdpToWav(file.data() + kRecordingHeaderBytes, length, wav.path().c_str()));

  // Up to 127 data bytes that do not fill a block are dropped, so the comparison below covers
  // blocks * 256 reference values and not the whole reference. A block of 128 bytes becomes 1024
  // bytes of output.
  uint32_t blocks = (length - 512) / 128;
  Wav out(wav.path());
  ExpectStandardHeader(out.bytes, blocks * 1024);
  ASSERT_EQ(out.samples.size(), blocks * 128 * 4u);
  size_t mismatches = 0;
  for (size_t i = 0; i < blocks * 256u; ++i) {
    mismatches += out.samples[2 * i] != ref[i];
    mismatches += out.samples[2 * i + 1] != ref[i];
  }
  EXPECT_EQ(mismatches, 0u) << "every sample as ffmpeg's adpcm_yamaha decoder gives it";
}

TEST(Adpcm, BlockCountAndShortRecordings) {
  struct Case {
    uint32_t length;
    uint32_t dataBytes;
  };
  Bytes data(4096, 0x31);
  // The data size is (length - 512) / 128 * 1024 with the division rounded down: 1151 gives 639 /
  // 128 = 4 blocks, 1152 gives 5. For 100 and 0 a plain unsigned subtraction would wrap to a huge
  // block count, so these cases show that short lengths are caught first.
  for (const Case& c : {Case{1024, 4096}, Case{1024 + 127, 4096}, Case{1024 + 128, 5120},
                        Case{512, 0}, Case{100, 0}, Case{0, 0}}) {
    testpaths::TempFile wav("blocks.wav");
    ASSERT_TRUE(ConvertAdpToWav(data.data(), c.length, wav.path().c_str())) << c.length;
    Bytes b = ReadAll(wav.path());
    ExpectStandardHeader(b, c.dataBytes);
    if (c.length == 1024) {
      EXPECT_EQ(Le32(&b[4]), 4132u);
    }
  }
}

TEST(Adpcm, MissingArgumentsAndUncreatableFile) {
  Bytes data(2048, 0);
  testpaths::TempFile wav("x.wav");
  EXPECT_FALSE(ConvertAdpToWav(nullptr, 2048, wav.path().c_str()));
  EXPECT_FALSE(ConvertAdpToWav(data.data(), 2048, nullptr));
  // The first call had a usable path, so a converter that created the file before looking at its
  // data argument would be caught here.
  EXPECT_FALSE(std::ifstream(wav.path()).good()) << "no file for missing data";
  std::string missing = testpaths::TempPath("no-such-folder") + testpaths::kSep + "x.wav";
  EXPECT_FALSE(ConvertAdpToWav(data.data(), 2048, missing.c_str()));
  EXPECT_TRUE(ReadAll(missing).empty());
}

TEST(Adpcm, ReplacesAnExistingLongerFile) {
  testpaths::TempFile wav("replace.wav");
  { std::ofstream(wav.path(), std::ios::binary) << std::string(100000, 'x'); }
  Bytes data(1024, 0x12);
  ASSERT_TRUE(ConvertAdpToWav(data.data(), 1024, wav.path().c_str()));
  EXPECT_EQ(ReadAll(wav.path()).size(), 44u + 4096u);
}

#ifndef _WIN32
// A write that fails (here: the file-size limit) fails the conversion and
// leaves no partial file behind.
class FileSizeLimit {
 public:
  // With SIGXFSZ at its default, a write over the limit would end the process; ignored, the write
  // fails with an error the converter can see. Only the soft limit is lowered, so the destructor
  // can raise it again without privileges. Both settings are process-wide and also hold for other
  // files written in the scope.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit r = m_old;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, old_handler);
  }

 private:
  rlimit m_old{};
  void (*old_handler)(int);
};

TEST(WriteFailures, RemoveThePartialFile) {
  Bytes adpcm(64 * 1024, 0x5A);
  Bytes mp2 = ReadAll(Audio("song-44100-2.mp2"));
  testpaths::TempFile a("full-adp.wav"), m("full-mp2.wav");
  {
    // The limit is above the 44 header bytes, so the file can be created and the failure comes
    // with the samples. The ADPCM input alone would need (65536 - 512) / 128 = 508 blocks, or
    // 520192 bytes.
    FileSizeLimit limit(10000);
    EXPECT_FALSE(
        ConvertAdpToWav(adpcm.data(), static_cast<uint32_t>(adpcm.size()), a.path().c_str()));
    EXPECT_EQ(ConvertMp2ToWav(mp2.data(), static_cast<uint32_t>(mp2.size()), m.path().c_str()),
              kMp2WavWriteFailed);
  }
  EXPECT_FALSE(std::ifstream(a.path()).good()) << "partial ADP conversion left behind";
  EXPECT_FALSE(std::ifstream(m.path()).good()) << "partial MP2 conversion left behind";
}
#endif

// --- MP2 ------------------------------------------------------------------

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  // Sums the energy of the reference and of the difference and gives their ratio in decibels: a
  // ratio of 1000000 is 60 dB. An exact match has no noise to divide by, so a fixed 200 stands for
  // it. The second vector must be at least as long as the first.
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    double d = static_cast<double>(ref[i]) - got[i];
    signal += static_cast<double>(ref[i]) * ref[i];
    noise += d * d;
  }
  return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

struct Mp2Case {
  const char* name;
  int channels;
  uint32_t rate;  // the stream's, which the WAV declares
};

class Mp2AgainstFfmpeg : public ::testing::TestWithParam<Mp2Case> {};

TEST_P(Mp2AgainstFfmpeg, DecodesEveryFrameAsFfmpegDoes) {
  const Mp2Case& c = GetParam();
  Bytes mp2 = ReadAll(Audio(std::string(c.name) + ".mp2"));
  std::vector<int16_t> ref = ReadS16(Audio(std::string(c.name) + ".ref.s16"));
  ASSERT_FALSE(mp2.empty());
  testpaths::TempFile wav("song.wav");
  ASSERT_EQ(ConvertMp2ToWav(mp2.data(), static_cast<uint32_t>(mp2.size()), wav.path().c_str()),
            kMp2WavOk);
  Wav out(wav.path());
  // Frames here are sample frames, not MPEG frames. The reference holds one or two samples for
  // each, while the WAV holds two either way, so its data is frames * 4 bytes.
  size_t frames = ref.size() / c.channels;
  ExpectStandardHeader(out.bytes, static_cast<uint32_t>(frames * 4), c.rate);
  ASSERT_EQ(out.samples.size(), frames * 2) << "every frame, the last ones too";

  std::vector<int16_t> left(frames), right(frames), refLeft(frames), refRight(frames);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = out.samples[2 * i];
    right[i] = out.samples[2 * i + 1];
    refLeft[i] = ref[i * c.channels];
    // The last channel of the frame is the right one: index 2 i + 1 for stereo, and i itself for
    // mono, where left and right are held against the same reference sample.
    refRight[i] = ref[i * c.channels + c.channels - 1];
  }
  if (c.channels == 1) {
    EXPECT_EQ(left, right) << "a mono stream gives equal left and right";
  }
  // The worse channel counts, so a fault in one cannot hide behind the other. Exact equality is
  // not asked for, because two MP2 decoders may round differently.
  double snr = std::min(SnrDb(refLeft, left), SnrDb(refRight, right));
  RecordProperty("snr_db", std::to_string(snr));
  std::printf("%s: SNR against ffmpeg %.1f dB\n", c.name, snr);
  EXPECT_GT(snr, 60.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Mp2AgainstFfmpeg,
    ::testing::Values(Mp2Case{"song-32000-1", 1, 32000}, Mp2Case{"song-32000-2", 2, 32000},
                      Mp2Case{"song-44100-1", 1, 44100}, Mp2Case{"song-44100-2", 2, 44100},
                      Mp2Case{"song-48000-1", 1, 48000}, Mp2Case{"song-48000-2", 2, 48000},
                      Mp2Case{"song-lsf", 1, 24000}),
    [](const ::testing::TestParamInfo<Mp2Case>& i) {
      // GoogleTest wants only letters, digits and underscores in these names, so song-32000-1
      // becomes song_32000_1.
      std::string n = i.param.name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

TEST(Mp2, SmallFramesGrowTheOutputInsteadOfOverflowingIt) {
  // 48-byte frames of 1152 samples: one window holds far more than 40960
  // bytes of output.
  Bytes mp2 = ReadAll(Audio("song-lsf.mp2"));
  ASSERT_FALSE(mp2.empty());
  ResetMp2Decoder();
  std::vector<uint8_t> out;
  size_t produced = 0, total = 0, largest = 0;
  for (size_t pos = 0; pos < mp2.size(); pos += kMp2ChunkBytes) {
    size_t n = std::min<size_t>(kMp2ChunkBytes, mp2.size() - pos);
    EXPECT_EQ(DecodeMp2Chunk(mp2.data() + pos, n, out, &produced), 0);
    // The vector is reused from call to call, so this also demands that it holds just the latest
    // call's bytes, not the sum so far. A 2048-byte chunk spans about 42 frames, and 42 * 1152 * 4
    // is 193536 bytes.
    EXPECT_EQ(produced, out.size());
    total += produced;
    largest = std::max(largest, produced);
  }
  FlushMp2Decoder(out, &produced);
  total += produced;
  EXPECT_GT(largest, 40960u);
  EXPECT_EQ(total, (mp2.size() / 48) * 1152 * 4);
}

TEST(Mp2, ReplacesAnExistingLongerFileAndSkipsLeadingGarbage) {
  Bytes mp2 = ReadAll(Audio("song-32000-2.mp2"));
  // The filler byte 0x47 cannot begin a frame sync, which needs 0xFF. Its 333 bytes also shift the
  // frames against the 2048-byte chunks, so equal files show that the output does not depend on
  // where a chunk is cut.
  Bytes withGarbage(333, 0x47);
  withGarbage.insert(withGarbage.end(), mp2.begin(), mp2.end());
  testpaths::TempFile a("clean.wav"), b("garbage.wav");
  { std::ofstream(b.path(), std::ios::binary) << std::string(4 * 1024 * 1024, 'x'); }
  ASSERT_EQ(ConvertMp2ToWav(mp2.data(), static_cast<uint32_t>(mp2.size()), a.path().c_str()), 0);
  ASSERT_EQ(ConvertMp2ToWav(withGarbage.data(), static_cast<uint32_t>(withGarbage.size()),
                            b.path().c_str()),
            0);
  EXPECT_EQ(ReadAll(a.path()), ReadAll(b.path())) << "no stale bytes after the new data";
}

TEST(Mp2, DamagedStreamsDecodeWithoutHarm) {
  // A Layer II frame that asks for more bits than it holds (found by fuzzing;
  // upstream libmad read past its buffer).
  Bytes bad = ReadAll(testpaths::Native(std::string(VT_SOURCE_DIR) +
                                        "/manager/recordings/testdata/mp2-layer2-overread.bin"));
  ASSERT_FALSE(bad.empty());
  testpaths::TempFile wav("bad.wav");
  EXPECT_EQ(ConvertMp2ToWav(bad.data(), static_cast<uint32_t>(bad.size()), wav.path().c_str()),
            kMp2WavOk);
  // A whole WAV file: its header counts exactly the stereo samples written,
  // at the rate of the stream's first frame header (48000 Hz).
  Bytes out = ReadAll(wav.path());
  ASSERT_GE(out.size(), kWavHeaderBytes);
  ExpectStandardHeader(out, static_cast<uint32_t>(out.size() - kWavHeaderBytes), 48000);
  EXPECT_EQ((out.size() - kWavHeaderBytes) % 4, 0u);
}

// --- MP2 on several threads ---------------------------------------------------

// The chunk decoder's output for the whole data: the serial reference.
Bytes SerialPcm(const Bytes& mp2) {
  // The decoder state is process-wide, so leftovers from an earlier test could change the first
  // samples. The reset at the end likewise leaves nothing for the next user.
  ResetMp2Decoder();
  Bytes all, out;
  size_t produced = 0;
  for (size_t pos = 0; pos < mp2.size(); pos += kMp2ChunkBytes) {
    DecodeMp2Chunk(mp2.data() + pos, std::min<size_t>(kMp2ChunkBytes, mp2.size() - pos), out,
                   &produced);
    all.insert(all.end(), out.begin(), out.end());
  }
  FlushMp2Decoder(out, &produced);
  all.insert(all.end(), out.begin(), out.end());
  ResetMp2Decoder();
  return all;
}

// Layer I frames (12 slots each; 32000 Hz, 384 kbit/s, 576 bytes) with
// seeded random contents and valid bit allocations: noise, but noise that
// decodes.
Bytes LayerOneFrames(int count, bool stereo, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out;
  for (int f = 0; f < count; ++f) {
    // In 0xC8 the bit-rate index is 12, 384 kbit/s in Layer I, with 32000 Hz and no padding: 12 *
    // 384000 / 32000 = 144 slots of 4 bytes, 576 in all. The mode bits of the last byte choose
    // stereo (00) or a single channel (11).
    Bytes frame = {0xFF, 0xFF, 0xC8, static_cast<uint8_t>(stereo ? 0x00 : 0xC0)};
    int allocationBytes = stereo ? 32 : 16;  // four bits per subband and channel
    // Two allocations fill a byte, so the 32 subbands of a channel take 16 bytes. The remainder of
    // 15 keeps the values in 0 to 14, since 15 is not a valid allocation in Layer I.
    for (int i = 0; i < allocationBytes; ++i)
      frame.push_back(static_cast<uint8_t>((random() % 15) << 4 | (random() % 15)));
    while (frame.size() < 576) frame.push_back(static_cast<uint8_t>(random()));
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(Mp2Threads, OutputIdenticalToTheSerialDecoderForEveryKindOfStream) {
  auto file = [](const char* name) { return ReadAll(Audio(name)); };
  Bytes stereo = file("song-44100-2.mp2"), mono = file("song-44100-1.mp2");
  Bytes damaged = file("song-48000-2.mp2");
  std::mt19937 random(7);
  Bytes noise(1000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  // The noise goes in a third of the way through and forces a new search for a sync. The cut
  // below, at two thirds of the grown size, joins bytes that did not follow each other.
  damaged.insert(damaged.begin() + damaged.size() / 3, noise.begin(), noise.end());
  damaged.erase(damaged.begin() + 2 * damaged.size() / 3,
                damaged.begin() + 2 * damaged.size() / 3 + 300);
  const struct {
    const char* what;
    Bytes data;
  } streams[] = {
      {"32000 Hz mono", file("song-32000-1.mp2")},
      {"32000 Hz stereo", file("song-32000-2.mp2")},
      {"44100 Hz stereo", stereo},
      {"48000 Hz mono", file("song-48000-1.mp2")},
      {"MPEG-2 small frames", file("song-lsf.mp2")},
      // A single channel after two: its pieces cannot be primed.
      {"stereo, mono, stereo", Join({stereo, mono, stereo})},
      {"mono, then stereo", Join({file("song-32000-1.mp2"), file("song-32000-2.mp2")})},
      // 36- and 18-slot Layer III frames between Layer II ones.
      {"Layer II and III", Join({stereo, file("song-44100-2.mp3"), file("song-lsf.mp3"), stereo})},
      // 12-slot frames: two of them prime a piece.
      {"Layer I stereo", LayerOneFrames(300, true, 1)},
      {"Layer I mono and stereo",
       Join({LayerOneFrames(150, false, 2), LayerOneFrames(150, true, 3)})},
      {"Layer II, I, II", Join({stereo, LayerOneFrames(120, true, 4), stereo})},
      {"garbage inside, a cut", damaged},
      {"found by fuzzing",
       ReadAll(testpaths::Native(std::string(VT_SOURCE_DIR) +
                                 "/manager/recordings/testdata/mp2-layer2-overread.bin"))},
  };
  for (const auto& s : streams) {
    ASSERT_FALSE(s.data.empty()) << s.what;
    const Bytes serial = SerialPcm(s.data);
    for (unsigned threads : {0u, 1u, 2u, 3u}) {
      Bytes pcm;
      ASSERT_TRUE(DecodeMp2Stream(s.data.data(), static_cast<uint32_t>(s.data.size()), threads,
                                  [&](const uint8_t* p, size_t n) {
                                    pcm.insert(pcm.end(), p, p + n);
                                    return true;
                                  }));
      EXPECT_EQ(pcm.size(), serial.size()) << s.what << ", " << threads << " threads";
      // Compared as a plain bool, so a failure names the stream and thread count instead of
      // printing vector contents.
      EXPECT_TRUE(pcm == serial) << s.what << ", " << threads << " threads";
    }
  }
}

TEST(Mp2Threads, WavFileCarriesTheSerialDecodersSamples) {
  Bytes mp2 = Join({ReadAll(Audio("song-48000-2.mp2")), ReadAll(Audio("song-48000-1.mp2"))});
  testpaths::TempFile wav("threads.wav");
  ASSERT_EQ(ConvertMp2ToWav(mp2.data(), static_cast<uint32_t>(mp2.size()), wav.path().c_str()),
            kMp2WavOk);
  Bytes out = ReadAll(wav.path()), serial = SerialPcm(mp2);
  ExpectStandardHeader(out, static_cast<uint32_t>(serial.size()), 48000);
  EXPECT_TRUE(Bytes(out.begin() + kWavHeaderBytes, out.end()) == serial);
}

TEST(Mp2Threads, AFailedWriteStopsTheDecoding) {
  Bytes mp2 = ReadAll(Audio("song-44100-2.mp2"));
  for (unsigned threads : {0u, 2u}) {
    // The callback accepts the first block and refuses the second. The count must then be exactly
    // 2: a third call would mean that output went on after the failure.
    int writes = 0;
    EXPECT_FALSE(DecodeMp2Stream(mp2.data(), static_cast<uint32_t>(mp2.size()), threads,
                                 [&](const uint8_t*, size_t) { return ++writes < 2; }));
    EXPECT_EQ(writes, 2) << "nothing handed on after the failed write";
  }
}

TEST(Mp2, UncreatableFileAndEmptyData) {
  std::string missing = testpaths::TempPath("no-such-folder") + testpaths::kSep + "x.wav";
  Bytes mp2(100, 0);
  EXPECT_EQ(ConvertMp2ToWav(mp2.data(), 100, missing.c_str()), kMp2WavCannotCreate);
  testpaths::TempFile wav("empty.wav");
  // Nothing to decode is not an error: the result is a header alone, at the default 32000 Hz since
  // no frame names another rate.
  EXPECT_EQ(ConvertMp2ToWav(mp2.data(), 0, wav.path().c_str()), kMp2WavOk);
  ExpectStandardHeader(ReadAll(wav.path()), 0);
}

TEST(ScaleSampleTest, Limits) {
  struct Case {
    int32_t in;
    int16_t out;
  };
  // 0x10000000 >> 13 would be 32768, one more than 16 bits hold, so the limit applies before the
  // shift, while 0x0FFFFFFF still shifts to 32767. At the lower limit the result is -32767, not
  // -32768. The shift rounds down, so -1 stays -1 instead of becoming 0.
  for (const Case& c : {Case{0x0FFFFFFF, 32767}, Case{0x10000000, 32767}, Case{0x7FFFFFFF, 32767},
                        Case{-0x10000000, -32767}, Case{-0x7FFFFFFF, -32767}, Case{0, 0},
                        Case{1 << 13, 1}, Case{-(1 << 13), -1}, Case{-1, -1}}) {
    EXPECT_EQ(ScaleSample(c.in), c.out) << std::hex << c.in;
  }
}

// --- MPEG frame header ----------------------------------------------------

TEST(Mp2FrameInfoTest, WorkedHeaders) {
  struct Case {
    Bytes data;
    uint32_t total;
    Mp2FrameInfo want;
  };
  // The reader wants at least three bytes after the two sync bytes.
  const Case cases[] = {
      // MPEG-1 Layer II, 128 kbit/s, 32000 Hz, no padding.
      {{0xFF, 0xFD, 0x88, 0x00, 0x00}, 576000, {128, 32000, 0, 36, 1000, 576}},
      // The same behind leading bytes, with padding.
      {{0x00, 0x12, 0xFF, 0xFD, 0x8A, 0x00, 0x00}, 577000, {128, 32000, 0, 36, 1000, 577}},
      // MPEG-2 Layer III, bit-rate index 1: 8 kbit/s at 24000 Hz.
      {{0xFF, 0xF3, 0x14, 0x00, 0x00}, 2400, {8, 24000, 1, 2, 100, 24}},
      // MPEG-2.5 Layer III, 8 kbit/s at 8000 Hz.
      {{0xFF, 0xE3, 0x18, 0x00, 0x00}, 7200, {8, 8000, 1, 7, 100, 72}},
      // MPEG-1 Layer I, 448 kbit/s at 48000 Hz.
      {{0xFF, 0xFF, 0xE4, 0x00, 0x00}, 448 * 100, {448, 48000, 0, 2, 100, 448}},
  };
  // In the first case a frame is 144 * 128000 / 32000 = 576 bytes, so 576000 bytes hold 1000
  // frames, and at 1152 samples each they last 1000 * 1152 / 32000 = 36 seconds. Padding makes the
  // second case's frame 577 bytes. For MPEG-2 Layer III the factor is 72: 72 * 8000 / 24000 = 24
  // bytes.
  for (const Case& c : cases) {
    Mp2FrameInfo info;
    // Filled with a pattern first, so a field the reader leaves unset shows up as a mismatch
    // instead of passing by chance.
    std::memset(&info, 0x55, sizeof info);
    GetMp2FrameInfo(&info, c.data.data(), static_cast<uint32_t>(c.data.size()), c.total);
    EXPECT_EQ(info.bitRate, c.want.bitRate);
    EXPECT_EQ(info.sampleRate, c.want.sampleRate);
    EXPECT_EQ(info.lsf, c.want.lsf);
    EXPECT_EQ(info.duration, c.want.duration);
    EXPECT_EQ(info.frameCount, c.want.frameCount);
    EXPECT_EQ(info.frameSize, c.want.frameSize);
  }
}

TEST(Mp2FrameInfoTest, InvalidHeadersGiveZero) {
  const Bytes cases[] = {
      {},                              // nothing
      {0x00, 0x01, 0x02, 0x03, 0x04},  // no sync
      {0xFF, 0xFD, 0x88, 0x00},        // fewer than three bytes after the sync
      {0xFF, 0xEB, 0x88, 0x00, 0x00},  // reserved version
      {0xFF, 0xF9, 0x88, 0x00, 0x00},  // reserved layer
      {0xFF, 0xFD, 0x08, 0x00, 0x00},  // free format
      {0xFF, 0xFD, 0xF8, 0x00, 0x00},  // bit-rate index 15
      {0xFF, 0xFD, 0x8C, 0x00, 0x00},  // sample-rate index 3
  };
  // Among the cases with a full header only one field is invalid at a time, so a check left out of
  // the reader shows up as one failing case.
  for (const Bytes& data : cases) {
    Mp2FrameInfo info;
    std::memset(&info, 0x55, sizeof info);
    GetMp2FrameInfo(&info, data.data(), static_cast<uint32_t>(data.size()), 100000);
    EXPECT_EQ(info.bitRate, 0u);
    EXPECT_EQ(info.sampleRate, 0u);
    EXPECT_EQ(info.frameSize, 0u);
    EXPECT_EQ(info.frameCount, 0u);
    EXPECT_EQ(info.duration, 0u);
  }
  GetMp2FrameInfo(nullptr, nullptr, 0, 0);  // no crash
}

TEST(Mp2FrameInfoTest, FfmpegFile) {
  Bytes mp2 = ReadAll(Audio("song-48000-2.mp2"));
  Mp2FrameInfo info;
  GetMp2FrameInfo(&info, mp2.data(), static_cast<uint32_t>(mp2.size()),
                  static_cast<uint32_t>(mp2.size()));
  EXPECT_EQ(info.bitRate, 160u);
  EXPECT_EQ(info.sampleRate, 48000u);
  EXPECT_EQ(info.frameSize, 480u);
  EXPECT_EQ(info.frameCount, 125u);
  EXPECT_EQ(info.duration, 3u);
}

}  // namespace
