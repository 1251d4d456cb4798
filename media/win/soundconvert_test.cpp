// The preview's sound of a broadcast recording that switches between stereo
// at 48 kHz and 5.1 at 44.1 kHz half-way: all of it comes out, at the wave
// output's rate, with the tone in every piece.
#include "media/win/soundconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "media/win/source.h"
#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace media {
namespace {

TEST(SoundConverter, AStreamThatChangesItsFormatComesOutWhole) {
  Source source;
  std::string error;
  ASSERT_TRUE(source.Open(wintest::Utf8ToWide(testpaths::Fixture("preview/joined.ts")), &error))
      << error;
  ASSERT_GE(source.AudioIndex(), 0);
  CodecPtr decoder = source.OpenDecoder(source.AudioIndex(), 1, &error);
  ASSERT_TRUE(decoder) << error;

  SoundConverter converter(44100);
  std::vector<int16_t> out;
  double seconds = 0;  // the sound decoded
  std::set<std::pair<int, int>> formats;
  PacketPtr packet = NewPacket();
  FramePtr frame = NewFrame();
  int64_t skipped = 0;
  auto take = [&](AVFrame* f) {
    formats.insert({f->ch_layout.nb_channels, f->sample_rate});
    seconds += double(f->nb_samples) / f->sample_rate;
    EXPECT_TRUE(converter.Convert(f, &out));
    return true;
  };
  while (av_read_frame(source.Format(), packet.get()) >= 0) {
    if (packet->stream_index == source.AudioIndex()) {
      EXPECT_EQ(DecodePacket(decoder.get(), packet.get(), frame.get(), 10, &skipped, take),
                DecodeEnd::kDone);
    }
    av_packet_unref(packet.get());
  }
  EXPECT_EQ(DecodePacket(decoder.get(), nullptr, frame.get(), 10, &skipped, take),
            DecodeEnd::kDone);
  EXPECT_EQ(skipped, 0);

  EXPECT_EQ(formats, (std::set<std::pair<int, int>>{{2, 48000}, {6, 44100}}));
  EXPECT_EQ(converter.Setups(), 3) << "stereo, 5.1, stereo again";
  EXPECT_NEAR(seconds, 4.5, 0.2);
  // All of it, at 44.1 kHz: a resampler left at the first format would
  // play the 5.1 piece at the wrong speed.
  double outSeconds = double(out.size()) / 2 / 44100;
  EXPECT_NEAR(outSeconds, seconds, 0.01);
  // The tone in every quarter second: no piece silent.
  for (size_t at = 0; at + 11025 * 2 <= out.size(); at += 11025 * 2) {
    double sum = 0;
    for (size_t i = at; i < at + 11025 * 2; ++i) sum += double(out[i]) * out[i];
    EXPECT_GT(std::sqrt(sum / (11025 * 2)), 300) << "silent at " << double(at) / 2 / 44100 << " s";
  }
}

}  // namespace
}  // namespace media
