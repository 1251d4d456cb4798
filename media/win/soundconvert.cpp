/*
 * Appends each frame's sound to the caller's vector as 16-bit stereo at the fixed rate. Convert
 * compares the frame with the format the resampler was made for; on a change it drains the old one
 * into the same vector, then makes a new one. Free returns to the state without a resampler, which
 * makes the next Convert set one up.
 */
#include "media/win/soundconvert.h"

#include <algorithm>

namespace media {
namespace {

// The frame's channel layout; an unspecified order becomes the usual layout
// for its number of channels.
AVChannelLayout LayoutOf(const AVFrame* frame) {
  AVChannelLayout layout{};
  // The layout may own memory, so whoever calls this must uninit it or hand it on.
  if (frame->ch_layout.nb_channels <= 0 || av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
    av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
  }
  KnownLayout(&layout);
  return layout;
}

}  // namespace

SoundConverter::~SoundConverter() { Free(); }

void SoundConverter::Free() {
  m_swr.reset();
  av_channel_layout_uninit(&m_layout);
  m_format = -1;
  m_inputRate = 0;
}

bool SoundConverter::SameFormat(const AVFrame* frame) const {
  if (m_swr == nullptr || frame->format != m_format || frame->sample_rate != m_inputRate)
    return false;
  AVChannelLayout layout = LayoutOf(frame);
  bool same = av_channel_layout_compare(&layout, &m_layout) == 0;
  av_channel_layout_uninit(&layout);
  return same;
}

bool SoundConverter::Setup(const AVFrame* frame) {
  // Clears the old format first, so after a failure no resampler is left and the next frame tries
  // again.
  Free();
  if (frame->sample_rate <= 0 || frame->format < 0) return false;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout in = LayoutOf(frame);
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, m_rate, &in,
                          AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    av_channel_layout_uninit(&in);
    return false;
  }
  m_swr.reset(swr);
  // The struct copy hands the layout's memory to m_layout, which Free releases; `in` must not be
  // uninitialised here as well.
  m_layout = in;
  m_format = frame->format;
  m_inputRate = frame->sample_rate;
  ++m_setups;
  return true;
}

void SoundConverter::Drain(std::vector<int16_t>* out) {
  if (m_swr == nullptr) return;
  for (;;) {
    int room = std::max(0, swr_get_out_samples(m_swr.get(), 0)) + 64;
    size_t at = out->size();
    out->resize(at + size_t(room) * kChannels);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->data() + at)};
    int got = swr_convert(m_swr.get(), planes, room, nullptr, 0);
    out->resize(at + size_t(std::max(got, 0)) * kChannels);
    // A buffer not filled means nothing is left; an error, being negative, ends the loop too.
    if (got < room) return;
  }
}

bool SoundConverter::Convert(const AVFrame* frame, std::vector<int16_t>* out) {
  if (!SameFormat(frame)) {
    // What the old resampler still holds belongs before this frame.
    Drain(out);
    if (!Setup(frame)) return false;
  }
  // An upper bound that counts samples still held inside. The vector grows by it and is then cut
  // to what really came, or to its old size on an error.
  int room = swr_get_out_samples(m_swr.get(), frame->nb_samples);
  if (room < 0) return false;
  room += 64;
  size_t at = out->size();
  out->resize(at + size_t(room) * kChannels);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->data() + at)};
  int got = swr_convert(m_swr.get(), planes, room,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  out->resize(at + size_t(std::max(got, 0)) * kChannels);
  return got >= 0;
}

// The next Convert makes a new resampler, even for the same format, and Setups counts it.
void SoundConverter::Reset() { Free(); }

}  // namespace media
