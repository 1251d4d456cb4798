#include "media/win/player.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "media/core/clock.h"
#include "media/win/audioout.h"
#include "media/win/av.h"
#include "media/win/playerwindow.h"
#include "media/win/soundconvert.h"
#include "media/win/source.h"
#include "media/win/subtitles.h"
#include "media/win/videoout.h"

namespace media {
namespace {

// Wine shows nothing a program draws into a child window of another
// process's window (the Encoder's preview area). There the pictures go to a
// borderless window of our own kept over the child window instead.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
bool OfAnotherProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process != GetCurrentProcessId();
}

constexpr int kSoundRate = 44100;
// Sound decoded this far ahead of the clock is enough: reading waits.
constexpr double kSoundAhead = 1.5;
// The lyrics look as they do in a converted film this wide.
constexpr int kConvertedWidth = 720;

struct ScaleFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

class Player {
 public:
  explicit Player(const PlayOptions& o) : m_o(o) {}
  int Run();

 private:
  enum class Step {
    kPicture,     // a picture is ready
    kMore,        // not yet: the windows' turn, then more reading
    kSoundAhead,  // enough sound is queued: reading waits for the clock
    kEnded,       // the video has ended
  };
  bool OpenAudio();
  Step NextPicture();
  void QueueSound(AVFrame* frame);
  void TakePicture(AVFrame* frame);
  bool ShowPicture();
  double Now() const;
  double Clock();
  double SoundEnd() const;
  void SeekBy(double seconds);
  void Status(bool force);
  void HandleMessages();
  void Wait(double seconds);

  const PlayOptions& m_o;
  Source m_source;
  CodecPtr m_video, m_audio;
  FramePtr m_frame = NewFrame();
  FramePtr m_sound = NewFrame();
  PacketPtr m_packet = NewPacket();
  ScalePtr m_toScreen, m_toYuv, m_yuvToScreen;
  FramePtr m_yuv;  // the picture at its shown size, for the lyrics
  BurntSubtitles m_lyrics;
  bool m_haveLyrics = false;
  PlayerWindow m_windows;
  std::unique_ptr<VideoOut> m_out;
  WaveOut m_wave;
  SoundConverter m_converter{kSoundRate};
  std::vector<int16_t> m_samples;
  PlaybackClock m_clock;
  LARGE_INTEGER m_frequency{};
  bool m_quit = false;
  bool m_failed = false;
  bool m_demuxEnded = false;
  bool m_videoEnded = false;
  double m_start = 0;  // the film's first timestamp, seconds
  double m_length = 0;
  double m_frameSeconds = 0.04;
  double m_soundBase = 0;   // the film's time the queued sound starts at (the last seek)
  double m_skipUntil = -1;  // after a seek: pictures before this are not shown
  // The next picture, scaled to the window.
  std::vector<uint8_t> m_picture;
  int m_pictureW = 0, m_pictureH = 0, m_pictureX = 0, m_pictureY = 0;
  double m_picturePts = 0;
  bool m_havePicture = false;
  double m_shownPts = 0;
  int64_t m_shown = 0;
  ULONGLONG m_lastStatus = 0;
};

double Player::Now() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(m_frequency.QuadPart);
}

double Player::Clock() {
  bool sound = m_wave.IsOpen();
  return m_clock.Now(Now(), sound ? m_wave.Played() : -1, sound ? m_wave.Queued() : 0);
}

double Player::SoundEnd() const { return m_wave.IsOpen() ? m_soundBase + m_wave.Queued() : 0; }

bool Player::OpenAudio() {
  std::string error;
  m_audio = m_source.OpenDecoder(m_source.AudioIndex(), 1, &error);
  return m_audio && m_wave.Open(kSoundRate, SoundConverter::kChannels);
}

void Player::QueueSound(AVFrame* frame) {
  double pts = frame->best_effort_timestamp == AV_NOPTS_VALUE
                   ? -1
                   : double(frame->best_effort_timestamp) *
                             av_q2d(m_source.Stream(m_source.AudioIndex())->time_base) -
                         m_start;
  if (pts >= 0 && pts < m_skipUntil) return;
  m_samples.clear();
  // A format the resampler cannot take is left out; the next may do.
  m_converter.Convert(frame, &m_samples);
  m_wave.Write(m_samples.data(), int(m_samples.size() / SoundConverter::kChannels));
}

void Player::TakePicture(AVFrame* frame) {
  RECT client = {};
  GetClientRect(m_windows.DrawWindow(), &client);
  int cw = std::max<LONG>(2, client.right), ch = std::max<LONG>(2, client.bottom);
  // Fitted into the window with the aspect kept.
  AVRational sar = frame->sample_aspect_ratio;
  double aspect =
      double(frame->width) * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0) / frame->height;
  int w = cw, h = int(std::lround(cw / aspect));
  if (h > ch) {
    h = ch;
    w = int(std::lround(ch * aspect));
  }
  w = std::max(2, w);
  h = std::max(2, h);
  m_picture.resize(size_t(w) * h * 4);
  uint8_t* dst[1] = {m_picture.data()};
  int stride[1] = {w * 4};
  auto format = AVPixelFormat(frame->format);
  int64_t ms = std::llround(m_picturePts * 1000);
  if (m_haveLyrics && m_lyrics.Showing(ms)) {
    // With lyrics: scaled to the shown size in the converter's format, the
    // cue drawn into it as the conversion draws it, then made BGRA.
    if (!m_yuv || m_yuv->width != w || m_yuv->height != h) {
      m_yuv = NewFrame();
      m_yuv->width = w;
      m_yuv->height = h;
      m_yuv->format = AV_PIX_FMT_YUV420P;
      if (av_frame_get_buffer(m_yuv.get(), 0) < 0) {
        m_yuv.reset();
        return;
      }
    }
    m_toYuv.reset(sws_getCachedContext(m_toYuv.release(), frame->width, frame->height, format, w, h,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr));
    m_yuvToScreen.reset(sws_getCachedContext(m_yuvToScreen.release(), w, h, AV_PIX_FMT_YUV420P, w,
                                             h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                             nullptr));
    if (!m_toYuv || !m_yuvToScreen) return;
    sws_scale(m_toYuv.get(), frame->data, frame->linesize, 0, frame->height, m_yuv->data,
              m_yuv->linesize);
    m_lyrics.Draw(m_yuv.get(), ms);
    sws_scale(m_yuvToScreen.get(), m_yuv->data, m_yuv->linesize, 0, h, dst, stride);
  } else {
    m_toScreen.reset(sws_getCachedContext(m_toScreen.release(), frame->width, frame->height, format,
                                          w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                          nullptr));
    if (!m_toScreen) return;
    sws_scale(m_toScreen.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
  }
  m_pictureW = w;
  m_pictureH = h;
  m_pictureX = (cw - w) / 2;
  m_pictureY = (ch - h) / 2;
  m_havePicture = true;
}

Player::Step Player::NextPicture() {
  AVRational tb = m_source.Stream(m_source.VideoIndex())->time_base;
  ULONGLONG began = GetTickCount64();
  for (;;) {
    int r = avcodec_receive_frame(m_video.get(), m_frame.get());
    if (r >= 0) {
      double pts = m_frame->best_effort_timestamp == AV_NOPTS_VALUE
                       ? m_picturePts + m_frameSeconds
                       : double(m_frame->best_effort_timestamp) * av_q2d(tb) - m_start;
      if (pts >= m_skipUntil - 0.02) {  // not before a seek's target
        m_picturePts = pts;
        TakePicture(m_frame.get());
      }
      av_frame_unref(m_frame.get());
      if (m_havePicture) return Step::kPicture;
      continue;
    }
    if (r == AVERROR_EOF) {
      m_videoEnded = true;
      return Step::kEnded;
    }
    if (m_demuxEnded) {
      avcodec_send_packet(m_video.get(), nullptr);
      continue;
    }
    // A long stretch of sound without pictures (a still picture's song):
    // the windows are answered meanwhile, and no more sound is decoded than
    // the wave output needs.
    if (GetTickCount64() - began > 20) return Step::kMore;
    if (m_audio && SoundEnd() - Clock() > kSoundAhead) return Step::kSoundAhead;
    r = av_read_frame(m_source.Format(), m_packet.get());
    if (r == AVERROR(EAGAIN)) return Step::kSoundAhead;
    if (r < 0) {
      m_demuxEnded = true;
      continue;
    }
    if (m_packet->stream_index == m_source.VideoIndex()) {
      avcodec_send_packet(m_video.get(), m_packet.get());
    } else if (m_audio && m_packet->stream_index == m_source.AudioIndex()) {
      if (avcodec_send_packet(m_audio.get(), m_packet.get()) >= 0) {
        while (avcodec_receive_frame(m_audio.get(), m_sound.get()) >= 0) {
          QueueSound(m_sound.get());
          av_frame_unref(m_sound.get());
        }
      }
    }
    av_packet_unref(m_packet.get());
  }
}

bool Player::ShowPicture() {
  VideoOut::Result r =
      m_out->Show(m_picture.data(), m_pictureW * 4, m_pictureW, m_pictureH, m_pictureX, m_pictureY);
  if (r == VideoOut::Result::kFailed) return false;
  if (r == VideoOut::Result::kShown) ++m_shown;
  m_shownPts = m_picturePts;
  m_havePicture = false;
  return true;
}

void Player::SeekBy(double seconds) {
  double target = std::clamp(m_shownPts + seconds, 0.0, std::max(0.0, m_length - 1.0));
  int64_t ts = int64_t((target + m_start) * AV_TIME_BASE);
  if (av_seek_frame(m_source.Format(), -1, ts, AVSEEK_FLAG_BACKWARD) < 0) return;
  avcodec_flush_buffers(m_video.get());
  if (m_audio) avcodec_flush_buffers(m_audio.get());
  m_wave.Reset();
  m_converter.Reset();
  m_demuxEnded = m_videoEnded = m_havePicture = false;
  m_skipUntil = target;
  m_soundBase = target;
  m_clock.Reset(target, Now());
  m_shownPts = target;
}

void Player::Status(bool force) {
  ULONGLONG now = GetTickCount64();
  if (!force && now - m_lastStatus < 250) return;
  m_lastStatus = now;
  char line[160];
  if (m_wave.IsOpen()) {
    double a = Clock();
    std::snprintf(line, sizeof line,
                  "A:%6.1f V:%6.1f A-V:%7.3f ct:  0.000 %4lld/%4lld ??%% ??%% ??,?%% 0 0 \r", a,
                  m_shownPts, a - m_shownPts, static_cast<long long>(m_shown),
                  static_cast<long long>(m_shown));
  } else {
    std::snprintf(line, sizeof line, "V:%6.1f %4lld/%4lld ??%% ??%% ??,?%% 0 0 \r", m_shownPts,
                  static_cast<long long>(m_shown), static_cast<long long>(m_shown));
  }
  Print(line);
}

void Player::HandleMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  PlayerRequests asked = m_windows.Take();
  if (asked.quit) m_quit = true;
  if (asked.seekSeconds != 0 && !m_quit) SeekBy(asked.seekSeconds);
}

void Player::Wait(double seconds) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::clamp(seconds, 0.001, 0.02) * 1000),
                            QS_ALLINPUT);
}

int Player::Run() {
  std::string error;
  if (!m_source.Open(m_o.file, &error) || m_source.VideoIndex() < 0) {
    Print("Cannot open file '" + Utf8(m_o.file) + "': " + (error.empty() ? "no video" : error) +
          "\nFailed to open " + Utf8(m_o.file) + ".\n\nExiting... (End of file)\n");
    return 1;
  }
  m_video = m_source.OpenDecoder(m_source.VideoIndex(), 0, &error);
  if (!m_video) {
    Print("Cannot find codec for video: " + error +
          "\nVideo: no video\n\nExiting... (End of file)\n");
    return 1;
  }
  m_start = std::max(0.0, m_source.StartTime());
  m_length = std::max(0.0, m_source.Length());
  if (m_source.FrameRate() > 0) m_frameSeconds = 1.0 / m_source.FrameRate();
  HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(m_o.parentWindow));
  m_out = MakeVideoOut(m_o.videoOut);
  if (!IsWindow(parent) || !m_out ||
      !m_windows.Create(parent, UnderWine() && OfAnotherProcess(parent)) ||
      !m_out->Open(m_windows.DrawWindow(), &error)) {
    Print((error.empty() ? std::string() : "[" + Utf8(m_o.videoOut) + "] " + error + "\n") +
          "Error opening/initializing the selected video_out (-vo) device.\n");
    return 1;
  }
  const AVCodecParameters* p = m_source.Stream(m_source.VideoIndex())->codecpar;
  RECT client = {};
  GetClientRect(m_windows.Window(), &client);
  char vo[160];
  std::snprintf(vo, sizeof vo, "VO: [%s] %dx%d => %ldx%ld %s\n", Utf8(m_o.videoOut).c_str(),
                p->width, p->height, client.right, client.bottom, m_out->Format());
  Print(vo);
  // The lyrics: the SAMI file beside the video, as the conversion burns it in.
  m_haveLyrics = m_lyrics.LoadForPreview(
      SubtitleFileFor(m_o.file), CodePageNumber(m_o.subtitleCodePage), m_o.font, kConvertedWidth);
  if (m_haveLyrics) Print("SUB: Read " + std::to_string(m_lyrics.CueCount()) + " subtitles\n");
  if (!m_o.noSound && m_source.AudioIndex() >= 0 && !OpenAudio()) {
    Print("Audio: no sound\n");
    m_audio.reset();
  }
  QueryPerformanceFrequency(&m_frequency);
  m_clock.Reset(0, Now());

  int frames = 0;
  for (;;) {
    HandleMessages();
    // Our window goes with its parent (the Encoder's preview area).
    if (m_quit || !IsWindow(m_windows.Window()) || !IsWindow(parent)) break;
    if (!m_havePicture && !m_videoEnded) {
      Step step = NextPicture();
      if (step == Step::kMore) continue;
      if (step == Step::kSoundAhead) {
        Wait(0.01);
        Status(false);
        continue;
      }
    }
    if (!m_havePicture) {
      // The last picture is shown: the end, once its time and the sound are over.
      if (Clock() >= std::max(m_shownPts + m_frameSeconds, SoundEnd()) - 0.05) break;
      Wait(0.02);
      Status(false);
      continue;
    }
    double wait = m_picturePts - Clock();
    if (wait > 0.002) {
      Wait(wait);
      Status(false);
      continue;
    }
    // Late by more than a few frames: shown only when nothing was for a while.
    if (wait < -0.2 && m_shown > 0 && m_picturePts - m_shownPts < 0.5) {
      m_havePicture = false;
      continue;
    }
    if (!ShowPicture()) {
      m_failed = true;
      break;
    }
    Status(false);
    if (m_o.frames >= 0 && ++frames >= m_o.frames) break;
  }
  Status(true);
  if (m_failed) {
    Print("\n[" + Utf8(m_o.videoOut) + "] " + m_out->Error() + "\n\nExiting...\n");
    return 1;
  }
  Print(m_quit ? "\n\nExiting... (Quit)\n" : "\n\nExiting... (End of file)\n");
  return 0;
}

}  // namespace

int Play(const PlayOptions& options) {
  Player player(options);
  return player.Run();
}

}  // namespace media
