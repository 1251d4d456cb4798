// The MP2 decoder's reading side over libmad: the 4096-byte input window,
// fed in chunks, and the frame decoding. What becomes of each decoded frame
// is the caller's: the chunk decoder synthesises it at once, the WAV
// conversion hands it to the threads that synthesise (mp2convert.cpp).
// Internal to the recordings core.
#pragma once

#include <mad.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "manager/recordings/audio.h"

class Mp2Reader {
 public:
  Mp2Reader() { Init(); }
  ~Mp2Reader() { Finish(); }
  Mp2Reader(const Mp2Reader&) = delete;
  Mp2Reader& operator=(const Mp2Reader&) = delete;

  // Back to the state of a new decoder: nothing of the last data remains.
  void Reset() {
    Finish();
    Init();
  }

  // The libmad frame and synthesis objects. The frame holds the last
  // decoded frame while `onFrame` runs.
  const mad_frame& Frame() const { return m_frame; }
  mad_synth& Synth() { return m_synth; }

  // Moves `count` input bytes through the window and calls onFrame() for
  // each frame decoded. Returns 0, or -1 on an unrecoverable decoding error
  // (the rest of this chunk is not read then).
  template <typename OnFrame>
  int Feed(const uint8_t* in, size_t count, OnFrame&& onFrame) {
    size_t moved = 0;
    while (moved < count) {
      if (!m_filled || m_stream.error == MAD_ERROR_BUFLEN) {
        size_t tail = KeepTail();
        size_t take = std::min(kMp2WindowBytes - tail, count - moved);
        std::memcpy(m_window + tail, in + moved, take);
        moved += take;
        mad_stream_buffer(&m_stream, m_window, tail + take);
        m_stream.error = MAD_ERROR_NONE;
        m_filled = true;
      }
      if (mad_frame_decode(&m_frame, &m_stream) != 0) {
        if (MAD_RECOVERABLE(m_stream.error) || m_stream.error == MAD_ERROR_BUFLEN) continue;
        return -1;
      }
      onFrame();
    }
    return 0;
  }

  // At the end of the data: decodes the frames still in the window (libmad
  // needs its end-of-stream guard behind the last one).
  template <typename OnFrame>
  int Flush(OnFrame&& onFrame) {
    if (!m_filled) return 0;
    size_t tail = KeepTail();
    std::memset(m_window + tail, 0, MAD_BUFFER_GUARD);
    mad_stream_buffer(&m_stream, m_window, tail + MAD_BUFFER_GUARD);
    m_stream.error = MAD_ERROR_NONE;
    int result = 0;
    for (;;) {
      if (mad_frame_decode(&m_frame, &m_stream) == 0) {
        onFrame();
        continue;
      }
      if (m_stream.error == MAD_ERROR_BUFLEN) break;
      if (!MAD_RECOVERABLE(m_stream.error)) {
        result = -1;
        break;
      }
    }
    m_filled = false;
    return result;
  }

 private:
  void Init() {
    mad_stream_init(&m_stream);
    mad_frame_init(&m_frame);
    mad_synth_init(&m_synth);
    m_filled = false;
  }
  void Finish() {
    mad_synth_finish(&m_synth);
    mad_frame_finish(&m_frame);
    mad_stream_finish(&m_stream);
  }

  // Undecoded bytes at the end of the window, moved to its start. A window
  // that is full but still holds no whole frame is dropped, so the decoder
  // always makes progress.
  size_t KeepTail() {
    if (!m_filled || !m_stream.next_frame) return 0;
    size_t tail = static_cast<size_t>(m_stream.bufend - m_stream.next_frame);
    if (tail >= kMp2WindowBytes) return 0;
    std::memmove(m_window, m_stream.next_frame, tail);
    return tail;
  }

  mad_stream m_stream;
  mad_frame m_frame;
  mad_synth m_synth;
  bool m_filled = false;  // the window has been handed to the stream at least once
  // The window, with room for libmad's end-of-stream guard behind it.
  unsigned char m_window[kMp2WindowBytes + MAD_BUFFER_GUARD];
};

// Appends the synthesised samples of the last frame as 16-bit stereo (a
// single channel twice), little-endian.
void AppendPcm(const mad_pcm& pcm, uint8_t* out);
