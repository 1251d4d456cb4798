// A one-input, one-output FFmpeg filter graph: buffer source, the given
// chain, buffer sink.
#pragma once

#include <string>

#include "media/win/av.h"

namespace media {

class FilterChain {
 public:
  // `source` holds the buffer source's arguments ("video_size=..." or
  // "time_base=..."); `chain` the filters between source and sink.
  // `threads`: how many threads of the graph's own a filter that can may
  // share a frame's work between (the scaler cuts the picture into bands);
  // the frames are the same whatever the number.
  bool Open(bool video, const std::string& source, const std::string& chain, std::string* error,
            int threads = 1);
  // Gives a frame to the chain; the chain takes its own reference.
  bool Push(AVFrame* frame);
  // Ends the input at `pts` (the source's time base): the end of the last
  // frame, so that a filter which holds a frame until the next one (fps)
  // knows how long the last one lasts.
  bool Close(int64_t pts);
  // The next filtered frame into `frame`: 1 when there was one, 0 when the
  // chain needs more input or has ended, < 0 on an error.
  int Pull(AVFrame* frame);
  AVFilterContext* Sink() const { return m_sink; }
  bool Ended() const { return m_ended; }

 private:
  GraphPtr m_graph;
  AVFilterContext* m_source = nullptr;
  AVFilterContext* m_sink = nullptr;
  bool m_ended = false;
};

}  // namespace media
