#include "media/win/previewsound.h"

#include "media/win/source.h"

namespace media {
namespace {

// Damaged frames in a row after which the rest of a packet is left out.
constexpr int kErrorsInARow = 1000;

}  // namespace

bool PreviewSound::Open(const Source& source, double filmStart) {
  std::string error;
  m_stream = source.AudioIndex();
  if (m_stream < 0) return false;
  m_decoder = source.OpenDecoder(m_stream, 1, &error);
  if (m_decoder && !m_wave.Open(kRate, SoundConverter::kChannels)) m_decoder.reset();
  m_timeBase = source.Stream(m_stream)->time_base;
  m_filmStart = filmStart;
  return IsOpen();
}

void PreviewSound::Take(const AVPacket* packet, double from) {
  int64_t skipped = 0;
  DecodePacket(m_decoder.get(), packet, m_frame.get(), kErrorsInARow, &skipped,
               [this, from](AVFrame* frame) {
                 Queue(frame, from);
                 return true;
               });
}

void PreviewSound::Queue(AVFrame* frame, double from) {
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    double at = double(frame->best_effort_timestamp) * av_q2d(m_timeBase) - m_filmStart;
    if (at >= 0 && at < from) return;
  }
  m_samples.clear();
  // A format the resampler cannot take is left out; the next may do.
  m_converter.Convert(frame, &m_samples);
  m_wave.Write(m_samples.data(), int(m_samples.size() / SoundConverter::kChannels));
}

void PreviewSound::Seek(double target) {
  avcodec_flush_buffers(m_decoder.get());
  m_wave.Reset();
  m_converter.Reset();
  m_base = target;
}

}  // namespace media
