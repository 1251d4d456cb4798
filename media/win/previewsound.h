// The preview's sound: the film's sound stream decoded, made 44.1 kHz
// stereo and queued on the wave output, whose position leads the player's
// clock.
#pragma once

#include <cstdint>
#include <vector>

#include "media/win/audioout.h"
#include "media/win/av.h"
#include "media/win/soundconvert.h"

namespace media {

class Source;

class PreviewSound {
 public:
  static constexpr int kRate = 44100;

  // The source's sound stream, its times counted from `filmStart` (seconds).
  // False when it has no decoder or the system no wave output.
  bool Open(const Source& source, double filmStart);
  bool IsOpen() const { return m_decoder != nullptr; }
  int Stream() const { return m_stream; }

  // Decodes a packet of the stream and queues its sound, except what lies
  // before `from` (seconds of the film: after a seek). Damaged sound is left
  // out: the preview plays on.
  void Take(const AVPacket* packet, double from);
  // Drops what is decoded and queued: the sound starts again at `target`.
  void Seek(double target);

  // Seconds played since the start or the last seek; negative when the
  // device cannot say.
  double Played() const { return m_wave.Played(); }
  // Seconds queued since the start or the last seek.
  double Queued() const { return m_wave.Queued(); }
  // The film's time the queued sound reaches.
  double End() const { return m_base + m_wave.Queued(); }
  // At the film's end: lets the device play what it still holds (a busy
  // machine's device runs behind the clock) before it is closed.
  void Drain() { m_wave.Drain(kDrainMs); }

 private:
  void Queue(AVFrame* frame, double from);
  static constexpr unsigned kDrainMs = 1000;

  CodecPtr m_decoder;
  int m_stream = -1;
  AVRational m_timeBase{1, 1};
  double m_filmStart = 0;
  double m_base = 0;  // the film's time the queued sound starts at (the last seek)
  FramePtr m_frame = NewFrame();
  WaveOut m_wave;
  SoundConverter m_converter{kRate};
  std::vector<int16_t> m_samples;
};

}  // namespace media
