// The cross-built dependencies do their job, natively and under Wine: FreeImage
// reads every picture type the background pictures accept and turns it into a
// 720x576 JPEG in memory; libmad decodes an MP2 file made by ffmpeg.
#ifdef _WIN32
#include <windows.h>  // before FreeImage.h
#endif
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <mad.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/testpaths.h"

namespace {

std::string Fixture(const std::string& name) { return testpaths::Fixture("deps/" + name); }

// GoogleTest calls SetUp once before the first test and TearDown after the last, so the tests
// share one initialised library. A static FreeImage has no formats registered until
// FreeImage_Initialise has run.
class FreeImageLibrary : public ::testing::Environment {
 public:
  void SetUp() override { FreeImage_Initialise(FALSE); }
  void TearDown() override { FreeImage_DeInitialise(); }
};
// The initialiser registers the environment before main runs. GoogleTest takes ownership and
// deletes it, so nothing here may.
const auto* const g_freeImage = ::testing::AddGlobalTestEnvironment(new FreeImageLibrary);

struct PictureCase {
  const char* file;
  FREE_IMAGE_FORMAT format;
};

class PictureTypes : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTypes, LoadRescaleConvertAndEncodeJpeg) {
  const PictureCase& c = GetParam();
  std::string path = Fixture(c.file);
  // Detection reads the file's leading bytes, not its extension, so picture-v5.bmp must be
  // recognised by content.
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  if (c.format == FIF_PCD) {
    // Photo CD has no signature: the library knows it only by its name.
    EXPECT_EQ(fif, FIF_UNKNOWN);
    fif = FreeImage_GetFIFFromFilename(path.c_str());
  }
  // Fatal on a mismatch, because fif also picks the loader below.
  ASSERT_EQ(fif, c.format) << c.file;

  FIBITMAP* dib = FreeImage_Load(fif, path.c_str(), 0);
  ASSERT_NE(dib, nullptr) << c.file;
  EXPECT_GT(FreeImage_GetWidth(dib), 0u);
  // Rescale and ConvertTo24Bits return new bitmaps, so each source is unloaded as soon as its
  // successor is made, ahead of the null check.
  FIBITMAP* scaled = FreeImage_Rescale(dib, 720, 576, FILTER_BILINEAR);
  FreeImage_Unload(dib);
  ASSERT_NE(scaled, nullptr);
  // FreeImage's JPEG writer takes 8 or 24 bits per pixel; this brings sources of other depths,
  // such as 32-bit ones with alpha, to one it accepts.
  FIBITMAP* rgb = FreeImage_ConvertTo24Bits(scaled);
  FreeImage_Unload(scaled);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(FreeImage_GetBPP(rgb), 24u);

  FIMEMORY* mem = FreeImage_OpenMemory(nullptr, 0);
  ASSERT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, rgb, mem, JPEG_DEFAULT));
  FreeImage_Unload(rgb);
  BYTE* data = nullptr;
  DWORD size = 0;
  // data points into the stream's own buffer: it must not be freed, and is valid only until mem is
  // written to or closed.
  ASSERT_TRUE(FreeImage_AcquireMemory(mem, &data, &size));
  ASSERT_GT(size, 4u);
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);

  // The JPEG reads back at 720 x 576.
  FreeImage_SeekMemory(mem, 0, SEEK_SET);
  // Saving left the position at the end, hence the rewind. Detection puts the position back, so
  // the load after it also starts at byte 0.
  EXPECT_EQ(FreeImage_GetFileTypeFromMemory(mem, 0), FIF_JPEG);
  FIBITMAP* back = FreeImage_LoadFromMemory(FIF_JPEG, mem, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(back), 720u);
  EXPECT_EQ(FreeImage_GetHeight(back), 576u);
  FreeImage_Unload(back);
  FreeImage_CloseMemory(mem);
}

INSTANTIATE_TEST_SUITE_P(
    Dependencies, PictureTypes,
    ::testing::Values(PictureCase{"picture.bmp", FIF_BMP}, PictureCase{"picture-v5.bmp", FIF_BMP},
                      PictureCase{"picture-rle8.bmp", FIF_BMP}, PictureCase{"picture.gif", FIF_GIF},
                      PictureCase{"picture.jp2", FIF_JP2}, PictureCase{"picture.jpg", FIF_JPEG},
                      PictureCase{"picture.mng", FIF_MNG}, PictureCase{"picture.pcd", FIF_PCD},
                      PictureCase{"picture.pcx", FIF_PCX}, PictureCase{"picture.png", FIF_PNG},
                      PictureCase{"picture.psd", FIF_PSD}, PictureCase{"picture.tga", FIF_TARGA},
                      PictureCase{"picture.tif", FIF_TIFF}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
      std::string name = info.param.file;
      // GoogleTest allows only letters, digits and underscores here, and names must be unique:
      // picture-v5.bmp becomes picture_v5_bmp. Files differing only in punctuation would clash.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The formats left out of the build still hold their place in the list.
static_assert(FIF_JPEG == 2, "FreeImage's format numbers keep their places");

TEST(FreeImageFormats, IdentifiersKeepTheirValues) {
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_EXR), "EXR");
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_RAW), "RAW");
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_WEBP), "WEBP");
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_JXR), "JPEG-XR");
  // Load goes by the identifier passed, not by the content, so a PNG asked for as EXR gives null.
  EXPECT_EQ(FreeImage_Load(FIF_EXR, Fixture("picture.png").c_str(), 0), nullptr);
  EXPECT_EQ(FreeImage_GetFIFFromFormat("JPEG"), FIF_JPEG);
  EXPECT_EQ(FreeImage_GetFIFFromFormat("TIFF"), FIF_TIFF);
}

TEST(Libmad, DecodesEveryFrameOfAnFfmpegMp2) {
  std::ifstream in(Fixture("tone.mp2"), std::ios::binary);
  ASSERT_TRUE(in) << Fixture("tone.mp2");
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(data.size(), 1000u);
  int expected = 0;
  // If the count file can't be opened, expected stays 0 and the check below stops the test.
  std::ifstream frames(Fixture("tone.mp2.frames"));
  frames >> expected;
  ASSERT_GT(expected, 0);
  data.resize(data.size() + MAD_BUFFER_GUARD, 0);  // lets libmad decode the last frame

  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
  mad_stream_init(&stream);
  mad_frame_init(&frame);
  mad_synth_init(&synth);
  // libmad keeps pointers into data instead of copying it, so the padding had to come first and
  // the vector must not be resized during decoding.
  mad_stream_buffer(&stream, data.data(), data.size());
  int decoded = 0;
  long samples = 0;
  double peak = 0;
  for (;;) {
    if (mad_frame_decode(&frame, &stream) != 0) {
      // After a recoverable error the next call moves on through the stream. The bad frame isn't
      // counted, so it shows up as a shortfall in decoded.
      if (MAD_RECOVERABLE(stream.error)) continue;
      break;
    }
    ++decoded;
    EXPECT_EQ(frame.header.layer, MAD_LAYER_II);
    EXPECT_EQ(frame.header.samplerate, 44100u);
    // The synthesis filter carries state from one frame to the next, so frames must pass through
    // it in order.
    mad_synth_frame(&synth, &frame);
    EXPECT_EQ(synth.pcm.channels, 2);
    samples += synth.pcm.length;
    for (unsigned i = 0; i < synth.pcm.length; ++i) {
      double v = mad_f_todouble(synth.pcm.samples[0][i]);
      if (v > peak) peak = v;
    }
  }
  // Running out of input is the expected ending; another error would mean decoding broke off
  // early.
  EXPECT_EQ(stream.error, MAD_ERROR_BUFLEN);
  EXPECT_EQ(decoded, expected);
  // A Layer II frame holds 1152 samples per channel, and pcm.length counts one channel: 10 frames
  // give 11520, not 23040.
  EXPECT_EQ(samples, 1152L * expected);
  EXPECT_GT(peak, 0.05) << "the tone is audible";
  mad_synth_finish(&synth);
  mad_frame_finish(&frame);
  mad_stream_finish(&stream);
}

}  // namespace
