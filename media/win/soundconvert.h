// The preview's sound: decoded frames of any format turned into the wave
// output's 16-bit stereo at one rate. A stream may change its format half-way
// (a broadcast recording switching between stereo and 5.1, or between 48 and
// 44.1 kHz): the resampler is made again for the new format, the old one's
// last samples kept, so the sound goes on without a gap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/win/av.h"

extern "C" {
#include <libswresample/swresample.h>
}

namespace media {

struct ResampleFree {
  void operator()(SwrContext* c) const { swr_free(&c); }
};

class SoundConverter {
 public:
  static constexpr int kChannels = 2;

  explicit SoundConverter(int rate) : m_rate(rate) {}
  ~SoundConverter();
  SoundConverter(const SoundConverter&) = delete;
  SoundConverter& operator=(const SoundConverter&) = delete;

  int Rate() const { return m_rate; }
  // Appends the frame's sound, interleaved, to `out`. False when a frame's
  // format cannot be converted (the frame is then left out).
  bool Convert(const AVFrame* frame, std::vector<int16_t>* out);
  // Forgets what the resampler holds (a seek).
  void Reset();
  // How many times a resampler was made: the first format and each change.
  int Setups() const { return m_setups; }

 private:
  bool SameFormat(const AVFrame* frame) const;
  bool Setup(const AVFrame* frame);
  void Drain(std::vector<int16_t>* out);
  void Free();

  int m_rate;
  std::unique_ptr<SwrContext, ResampleFree> m_swr;
  AVChannelLayout m_layout{};
  int m_format = -1;
  int m_inputRate = 0;
  int m_setups = 0;
};

}  // namespace media
