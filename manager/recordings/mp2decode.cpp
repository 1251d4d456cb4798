// The streaming MP2 decoder over libmad's public interface.
#include <mad.h>

#include <algorithm>
#include <cstring>

#include "manager/recordings/audio.h"

namespace {

struct Mp2Decoder {
  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
  bool live = false;    // the libmad objects are initialised
  bool filled = false;  // the window has been handed to the stream at least once
  // The window, with room for libmad's end-of-stream guard behind it.
  unsigned char window[kMp2WindowBytes + MAD_BUFFER_GUARD];
};
Mp2Decoder g_mp2;

void Init(Mp2Decoder& d) {
  mad_stream_init(&d.stream);
  mad_frame_init(&d.frame);
  mad_synth_init(&d.synth);
  d.live = true;
  d.filled = false;
}

void Finish(Mp2Decoder& d) {
  if (!d.live) return;
  mad_synth_finish(&d.synth);
  mad_frame_finish(&d.frame);
  mad_stream_finish(&d.stream);
  d.live = false;
}

// Undecoded bytes at the end of the window, moved to its start. A window
// that is full but still holds no whole frame is dropped, so the decoder
// always makes progress.
size_t KeepTail(Mp2Decoder& d) {
  if (!d.filled || !d.stream.next_frame) return 0;
  size_t tail = static_cast<size_t>(d.stream.bufend - d.stream.next_frame);
  if (tail >= kMp2WindowBytes) return 0;
  std::memmove(d.window, d.stream.next_frame, tail);
  return tail;
}

void AppendFrame(Mp2Decoder& d, std::vector<uint8_t>& out) {
  mad_synth_frame(&d.synth, &d.frame);
  const mad_pcm& pcm = d.synth.pcm;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(pcm.length) * 4);
  uint8_t* p = out.data() + at;
  const mad_fixed_t* right = pcm.channels == 2 ? pcm.samples[1] : pcm.samples[0];
  for (unsigned i = 0; i < pcm.length; ++i) {
    int16_t l = ScaleSample(pcm.samples[0][i]);
    int16_t r = ScaleSample(right[i]);
    p[0] = static_cast<uint8_t>(l);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(l) >> 8);
    p[2] = static_cast<uint8_t>(r);
    p[3] = static_cast<uint8_t>(static_cast<uint16_t>(r) >> 8);
    p += 4;
  }
}

}  // namespace

void ResetMp2Decoder() {
  Finish(g_mp2);
  Init(g_mp2);
}

int DecodeMp2Chunk(const uint8_t* in, size_t count, std::vector<uint8_t>& out, size_t* outBytes) {
  Mp2Decoder& d = g_mp2;
  if (!d.live) Init(d);
  out.clear();
  if (outBytes) *outBytes = 0;
  size_t moved = 0;
  int result = 0;
  while (moved < count) {
    if (!d.filled || d.stream.error == MAD_ERROR_BUFLEN) {
      size_t tail = KeepTail(d);
      size_t take = std::min(kMp2WindowBytes - tail, count - moved);
      std::memcpy(d.window + tail, in + moved, take);
      moved += take;
      mad_stream_buffer(&d.stream, d.window, tail + take);
      d.stream.error = MAD_ERROR_NONE;
      d.filled = true;
    }
    if (mad_frame_decode(&d.frame, &d.stream) != 0) {
      if (MAD_RECOVERABLE(d.stream.error) || d.stream.error == MAD_ERROR_BUFLEN) continue;
      result = -1;
      break;
    }
    AppendFrame(d, out);
  }
  if (outBytes) *outBytes = out.size();
  return result;
}

int FlushMp2Decoder(std::vector<uint8_t>& out, size_t* outBytes) {
  Mp2Decoder& d = g_mp2;
  out.clear();
  if (outBytes) *outBytes = 0;
  if (!d.live || !d.filled) return 0;
  size_t tail = KeepTail(d);
  std::memset(d.window + tail, 0, MAD_BUFFER_GUARD);
  mad_stream_buffer(&d.stream, d.window, tail + MAD_BUFFER_GUARD);
  d.stream.error = MAD_ERROR_NONE;
  int result = 0;
  for (;;) {
    if (mad_frame_decode(&d.frame, &d.stream) == 0) {
      AppendFrame(d, out);
      continue;
    }
    if (d.stream.error == MAD_ERROR_BUFLEN) break;
    if (!MAD_RECOVERABLE(d.stream.error)) {
      result = -1;
      break;
    }
  }
  d.filled = false;
  if (outBytes) *outBytes = out.size();
  return result;
}
