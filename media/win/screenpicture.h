// The preview's next picture: a decoded frame fitted into the window with
// its aspect kept, the lyrics drawn into it as the conversion draws them
// (at the shown size, in the conversion's pixel format), made BGRA for the
// video output.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "media/win/av.h"

struct SwsContext;

namespace media {

class BurntSubtitles;

class ScreenPicture {
 public:
  ScreenPicture();
  ~ScreenPicture();
  ScreenPicture(const ScreenPicture&) = delete;
  ScreenPicture& operator=(const ScreenPicture&) = delete;

  // Makes the picture of `frame` for a window of `client` pixels, with the
  // cue `lyrics` shows at `ms` (none: nullptr). False when the frame cannot
  // be scaled: there is then no picture to show.
  bool Make(const AVFrame* frame, SIZE client, BurntSubtitles* lyrics, int64_t ms);

  const uint8_t* Pixels() const { return m_pixels.data(); }
  int Stride() const { return m_width * 4; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Where it stands in the window (centred).
  int X() const { return m_x; }
  int Y() const { return m_y; }

 private:
  struct ScaleFree {
    void operator()(SwsContext* c) const;
  };
  using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

  ScalePtr m_toScreen, m_toYuv, m_yuvToScreen;
  FramePtr m_yuv;  // at the shown size, for the lyrics
  std::vector<uint8_t> m_pixels;
  int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
};

}  // namespace media
