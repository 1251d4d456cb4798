/*
 * Fits a decoded frame into the window and leaves it as tightly packed BGRA rows with its centred
 * position. Without a cue one scaler goes straight from the frame to the screen's format. With a
 * cue the frame is scaled to YUV 4:2:0 first, drawn on, then converted. The scalers, the YUV frame
 * and the pixel buffer are kept between calls and remade or resized when the format or size
 * changes.
 */
#include "media/win/screenpicture.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libswscale/swscale.h>
}

#include "media/win/subtitles.h"

namespace media {

void ScreenPicture::ScaleFree::operator()(SwsContext* c) const { sws_freeContext(c); }

ScreenPicture::ScreenPicture() = default;
ScreenPicture::~ScreenPicture() = default;

bool ScreenPicture::Make(const AVFrame* frame, SIZE client, BurntSubtitles* lyrics, int64_t ms) {
  // At least 2 pixels each way, so a window shrunk to nothing still gives the scaler a valid size.
  int cw = std::max<LONG>(2, client.cx), ch = std::max<LONG>(2, client.cy);
  double aspect =
      double(frame->width) * av_q2d(KnownAspect(frame->sample_aspect_ratio)) / frame->height;
  int w = cw, h = int(std::lround(cw / aspect));
  // Full width first, full height if that is too tall: 1280x720 in 800x400 gives 800x450, so it
  // becomes 711x400, at x = 44.
  if (h > ch) {
    h = ch;
    w = int(std::lround(ch * aspect));
  }
  w = std::max(2, w);
  h = std::max(2, h);
  m_pixels.resize(size_t(w) * h * 4);
  uint8_t* dst[1] = {m_pixels.data()};
  int stride[1] = {w * 4};
  auto format = AVPixelFormat(frame->format);
  if (lyrics != nullptr && lyrics->Showing(ms)) {
    // Scaled in the conversion's format, the cue drawn, then made BGRA.
    if (!m_yuv || m_yuv->width != w || m_yuv->height != h) {
      m_yuv = NewFrame();
      m_yuv->width = w;
      m_yuv->height = h;
      m_yuv->format = AV_PIX_FMT_YUV420P;
      if (av_frame_get_buffer(m_yuv.get(), 0) < 0) {
        m_yuv.reset();
        return false;
      }
    }
    // sws_getCachedContext reuses or frees the context it is given, so the pointer gives up
    // ownership first; keeping it could free the context twice.
    m_toYuv.reset(sws_getCachedContext(m_toYuv.release(), frame->width, frame->height, format, w, h,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr));
    m_yuvToScreen.reset(sws_getCachedContext(m_yuvToScreen.release(), w, h, AV_PIX_FMT_YUV420P, w,
                                             h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                             nullptr));
    if (!m_toYuv || !m_yuvToScreen) return false;
    sws_scale(m_toYuv.get(), frame->data, frame->linesize, 0, frame->height, m_yuv->data,
              m_yuv->linesize);
    lyrics->Draw(m_yuv.get(), ms);
    sws_scale(m_yuvToScreen.get(), m_yuv->data, m_yuv->linesize, 0, h, dst, stride);
  } else {
    m_toScreen.reset(sws_getCachedContext(m_toScreen.release(), frame->width, frame->height, format,
                                          w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                          nullptr));
    if (!m_toScreen) return false;
    sws_scale(m_toScreen.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
  }
  // Set only after scaling has worked; until then they describe the previous picture.
  m_width = w;
  m_height = h;
  m_x = (cw - w) / 2;
  m_y = (ch - h) / 2;
  return true;
}

}  // namespace media
