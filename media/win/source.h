// A media file opened with FFmpeg: its streams, what -identify reports about
// it, and its decoders.
#pragma once

#include <string>

#include "media/core/report.h"
#include "media/win/av.h"

namespace media {

class Source {
 public:
  // False with FFmpeg's reason when the file cannot be opened or demuxed.
  bool Open(const std::wstring& path, std::string* error);

  AVFormatContext* Format() const { return m_format.get(); }
  // The best video and audio streams whose decoders we have, or -1.
  int VideoIndex() const { return m_video; }
  int AudioIndex() const { return m_audio; }
  AVStream* Stream(int index) const { return m_format->streams[index]; }

  // The stream's decoder, opened with `threads` threads (0: as many as cores).
  CodecPtr OpenDecoder(int index, int threads, std::string* error) const;

  // Seconds; < 0 when neither the container nor a stream knows.
  double Length() const;
  // The video stream's frame rate, 0 when unknown.
  double FrameRate() const;
  // The first timestamp of the film (container start), in seconds.
  double StartTime() const;
  // The same in a stream's time base: what each stream's timestamps count
  // from (0 when the container does not say).
  int64_t StartIn(AVRational timeBase) const;

  // The video's pixel aspect as the container or the stream says it; square
  // when neither does.
  AVRational PixelAspect() const;

  MediaInfo Info(const std::string& fileName) const;

 private:
  InputPtr m_format;
  int m_video = -1;
  int m_audio = -1;
};

}  // namespace media
