#include "media/win/player.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/win/audioout.h"
#include "media/win/av.h"
#include "media/win/source.h"
#include "media/win/videoout.h"

namespace media {
namespace {

const wchar_t kWindowName[] = L"MPlayer - The Movie Player";

// Wine shows nothing a program draws into a child window of another
// process's window (the Encoder's preview area). There the pictures go to a
// borderless window of our own kept over the child window instead.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
const UINT_PTR kFollowTimer = 1;
constexpr double kSeekSeconds = 10;

struct ScaleFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct ResampleFree {
  void operator()(SwrContext* c) const { swr_free(&c); }
};

class Player {
 public:
  explicit Player(const PlayOptions& o) : m_o(o) {}
  int Run();

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  bool CreatePlayerWindow();
  bool OpenAudio();
  // Reads and decodes until a picture is ready (true) or the file has ended.
  bool NextPicture();
  void QueueSound(AVFrame* frame);
  void TakePicture(AVFrame* frame);
  void ShowPicture();
  double Clock() const;
  void SeekBy(double seconds);
  void Status(bool force);
  void FollowParent();

  const PlayOptions& m_o;
  Source m_source;
  CodecPtr m_video, m_audio;
  std::unique_ptr<SwsContext, ScaleFree> m_scale;
  std::unique_ptr<SwrContext, ResampleFree> m_resample;
  std::unique_ptr<VideoOut> m_out;
  WaveOut m_wave;
  HWND m_parent = nullptr;
  HWND m_window = nullptr;
  HWND m_screen = nullptr;  // under Wine: where the pictures are drawn
  HWND DrawWindow() const { return m_screen != nullptr ? m_screen : m_window; }
  bool m_quit = false;
  bool m_demuxEnded = false;
  bool m_videoEnded = false;
  double m_start = 0;  // the film's first timestamp, seconds
  double m_length = 0;
  // The clock: the sound played since the last seek, else the system's time.
  double m_clockBase = 0;
  LARGE_INTEGER m_clockStart{}, m_frequency{};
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

// Both of the player's windows carry it in GWLP_USERDATA, from their creation.
LRESULT CALLBACK Player::WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(w, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  auto* p = reinterpret_cast<Player*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  switch (msg) {
    case WM_KEYDOWN:
      if (p != nullptr && wp == VK_RIGHT) p->SeekBy(kSeekSeconds);
      if (p != nullptr && wp == VK_LEFT) p->SeekBy(-kSeekSeconds);
      return 0;
    case WM_CHAR:
      if (p != nullptr && (wp == L'q' || wp == L'Q')) p->m_quit = true;
      return 0;
    case WM_TIMER:
      if (p != nullptr && wp == kFollowTimer) p->FollowParent();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the output paints every pixel
    default:
      return DefWindowProcW(w, msg, wp, lp);
  }
}

bool Player::CreatePlayerWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowName;
  wc.style = CS_OWNDC;
  RegisterClassW(&wc);
  RECT r = {};
  GetClientRect(m_parent, &r);
  // No WM_PARENTNOTIFY: the Encoder's thread waits for our "VO:" line
  // without handling messages, and a message sent to it would stall us both.
  m_window = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kWindowName, kWindowName, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                             std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom), m_parent, nullptr,
                             wc.hInstance, this);
  if (m_window == nullptr) return false;
  if (UnderWine()) {
    m_screen = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWindowName, L"", WS_POPUP, 0, 0, 1, 1,
                               GetAncestor(m_parent, GA_ROOT), nullptr, wc.hInstance, this);
    if (m_screen == nullptr) return false;
    FollowParent();
  }
  SetTimer(m_window, kFollowTimer, 100, nullptr);
  return true;
}

void Player::FollowParent() {
  if (!IsWindow(m_parent)) {
    m_quit = true;
    return;
  }
  RECT parent = {}, own = {};
  GetClientRect(m_parent, &parent);
  GetClientRect(m_window, &own);
  if (parent.right != own.right || parent.bottom != own.bottom) {
    MoveWindow(m_window, 0, 0, std::max<LONG>(1, parent.right), std::max<LONG>(1, parent.bottom), TRUE);
  }
  if (m_screen != nullptr) {
    RECT at = {};
    GetWindowRect(m_window, &at);
    bool shown = IsWindowVisible(m_window) && at.right > at.left && at.bottom > at.top &&
                 !IsIconic(GetAncestor(m_parent, GA_ROOT));
    SetWindowPos(m_screen, HWND_TOP, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
}

bool Player::OpenAudio() {
  std::string error;
  m_audio = m_source.OpenDecoder(m_source.AudioIndex(), 1, &error);
  if (!m_audio) return false;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout in = m_audio->ch_layout;
  if (in.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, in.nb_channels);
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &in, m_audio->sample_fmt,
                          m_audio->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return false;
  }
  m_resample.reset(swr);
  return m_wave.Open(44100, 2);
}

double Player::Clock() const {
  if (m_wave.IsOpen() && m_wave.Queued() > 0 && m_wave.Played() < m_wave.Queued()) {
    return m_clockBase + m_wave.Played();
  }
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return m_clockBase + double(now.QuadPart - m_clockStart.QuadPart) / double(m_frequency.QuadPart);
}

void Player::QueueSound(AVFrame* frame) {
  if (!m_wave.IsOpen() || !m_resample) return;
  double pts = frame->best_effort_timestamp == AV_NOPTS_VALUE
                   ? -1
                   : double(frame->best_effort_timestamp) * av_q2d(m_source.Stream(m_source.AudioIndex())->time_base) -
                         m_start;
  if (pts >= 0 && pts < m_skipUntil) return;
  int out = swr_get_out_samples(m_resample.get(), frame->nb_samples);
  std::vector<int16_t> samples(size_t(std::max(out, 0)) * 2 + 64);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(samples.data())};
  int got = swr_convert(m_resample.get(), planes, int(samples.size() / 2),
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (got > 0) m_wave.Write(samples.data(), got);
}

void Player::TakePicture(AVFrame* frame) {
  RECT client = {};
  GetClientRect(DrawWindow(), &client);
  int cw = std::max<LONG>(2, client.right), ch = std::max<LONG>(2, client.bottom);
  // Fitted into the window with the aspect kept.
  AVRational sar = frame->sample_aspect_ratio;
  double aspect = double(frame->width) * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0) / frame->height;
  int w = cw, h = int(std::lround(cw / aspect));
  if (h > ch) {
    h = ch;
    w = int(std::lround(ch * aspect));
  }
  w = std::max(2, w);
  h = std::max(2, h);
  m_scale.reset(sws_getCachedContext(m_scale.release(), frame->width, frame->height, AVPixelFormat(frame->format), w,
                                     h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!m_scale) return;
  m_picture.resize(size_t(w) * h * 4);
  uint8_t* dst[1] = {m_picture.data()};
  int stride[1] = {w * 4};
  sws_scale(m_scale.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
  m_pictureW = w;
  m_pictureH = h;
  m_pictureX = (cw - w) / 2;
  m_pictureY = (ch - h) / 2;
  m_havePicture = true;
}

bool Player::NextPicture() {
  FramePtr frame = NewFrame();
  PacketPtr packet = NewPacket();
  AVRational tb = m_source.Stream(m_source.VideoIndex())->time_base;
  for (;;) {
    int r = avcodec_receive_frame(m_video.get(), frame.get());
    if (r >= 0) {
      double pts = frame->best_effort_timestamp == AV_NOPTS_VALUE
                       ? m_picturePts + 0.04
                       : double(frame->best_effort_timestamp) * av_q2d(tb) - m_start;
      if (pts < m_skipUntil - 0.02) continue;  // before the seek's target
      m_picturePts = pts;
      TakePicture(frame.get());
      return m_havePicture;
    }
    if (r == AVERROR_EOF) {
      m_videoEnded = true;
      return false;
    }
    if (m_demuxEnded) {
      avcodec_send_packet(m_video.get(), nullptr);
      continue;
    }
    if (av_read_frame(m_source.Format(), packet.get()) < 0) {
      m_demuxEnded = true;
      continue;
    }
    if (packet->stream_index == m_source.VideoIndex()) {
      avcodec_send_packet(m_video.get(), packet.get());
    } else if (m_audio && packet->stream_index == m_source.AudioIndex()) {
      FramePtr sound = NewFrame();
      if (avcodec_send_packet(m_audio.get(), packet.get()) >= 0) {
        while (avcodec_receive_frame(m_audio.get(), sound.get()) >= 0) QueueSound(sound.get());
      }
    }
    av_packet_unref(packet.get());
  }
}

void Player::ShowPicture() {
  if (m_out->Show(m_picture.data(), m_pictureW * 4, m_pictureW, m_pictureH, m_pictureX, m_pictureY)) {
    ++m_shown;
  }
  m_shownPts = m_picturePts;
  m_havePicture = false;
}

void Player::SeekBy(double seconds) {
  double target = std::clamp(m_shownPts + seconds, 0.0, std::max(0.0, m_length - 1.0));
  int64_t ts = int64_t((target + m_start) * AV_TIME_BASE);
  if (av_seek_frame(m_source.Format(), -1, ts, AVSEEK_FLAG_BACKWARD) < 0) return;
  avcodec_flush_buffers(m_video.get());
  if (m_audio) avcodec_flush_buffers(m_audio.get());
  m_wave.Reset();
  m_demuxEnded = m_videoEnded = m_havePicture = false;
  m_skipUntil = target;
  m_clockBase = target;
  QueryPerformanceCounter(&m_clockStart);
  m_shownPts = target;
}

void Player::Status(bool force) {
  ULONGLONG now = GetTickCount64();
  if (!force && now - m_lastStatus < 250) return;
  m_lastStatus = now;
  char line[160];
  if (m_wave.IsOpen()) {
    double a = Clock();
    std::snprintf(line, sizeof line, "A:%6.1f V:%6.1f A-V:%7.3f ct:  0.000 %4lld/%4lld ??%% ??%% ??,?%% 0 0 \r", a,
                  m_shownPts, a - m_shownPts, static_cast<long long>(m_shown), static_cast<long long>(m_shown));
  } else {
    std::snprintf(line, sizeof line, "V:%6.1f %4lld/%4lld ??%% ??%% ??,?%% 0 0 \r", m_shownPts,
                  static_cast<long long>(m_shown), static_cast<long long>(m_shown));
  }
  Print(line);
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
    Print("Cannot find codec for video: " + error + "\nVideo: no video\n\nExiting... (End of file)\n");
    return 1;
  }
  m_start = std::max(0.0, m_source.StartTime());
  m_length = std::max(0.0, m_source.Length());
  m_parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(m_o.parentWindow));
  m_out = MakeVideoOut(m_o.videoOut);
  if (!IsWindow(m_parent) || !m_out || !CreatePlayerWindow() || !m_out->Open(DrawWindow(), &error)) {
    Print((error.empty() ? std::string() : "[" + Utf8(m_o.videoOut) + "] " + error + "\n") +
          "Error opening/initializing the selected video_out (-vo) device.\n");
    if (m_screen != nullptr) DestroyWindow(m_screen);
    if (m_window != nullptr) DestroyWindow(m_window);
    return 1;
  }
  const AVCodecParameters* p = m_source.Stream(m_source.VideoIndex())->codecpar;
  RECT client = {};
  GetClientRect(m_window, &client);
  char vo[160];
  std::snprintf(vo, sizeof vo, "VO: [%s] %dx%d => %ldx%ld %s\n", Utf8(m_o.videoOut).c_str(), p->width, p->height,
                client.right, client.bottom, m_out->Format());
  Print(vo);
  if (!m_o.noSound && m_source.AudioIndex() >= 0 && !OpenAudio()) {
    Print("Audio: no sound\n");
    m_audio.reset();
  }
  QueryPerformanceFrequency(&m_frequency);
  QueryPerformanceCounter(&m_clockStart);

  int frames = 0;
  while (!m_quit) {
    // Our window goes with its parent (the Encoder's preview area).
    if (!IsWindow(m_window) || !IsWindow(m_parent)) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (m_quit) break;
    if (!m_havePicture && !m_videoEnded && !NextPicture() && m_videoEnded) continue;
    if (m_videoEnded && !m_havePicture) {
      // The last picture is shown: the end, once the sound has played out.
      if (!m_wave.IsOpen() || m_wave.Played() >= m_wave.Queued() - 0.05 || Clock() > m_shownPts + 1.0) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      continue;
    }
    double wait = m_picturePts - Clock();
    if (wait > 0.002) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min(wait, 0.02) * 1000), QS_ALLINPUT);
      Status(false);
      continue;
    }
    // Late by more than a few frames: shown only when nothing was for a while.
    if (wait < -0.2 && m_shown > 0 && m_picturePts - m_shownPts < 0.5) {
      m_havePicture = false;
      continue;
    }
    ShowPicture();
    Status(false);
    if (m_o.frames >= 0 && ++frames >= m_o.frames) break;
  }
  Status(true);
  Print(m_quit ? "\n\nExiting... (Quit)\n" : "\n\nExiting... (End of file)\n");
  m_out.reset();
  if (m_screen != nullptr) DestroyWindow(m_screen);
  if (IsWindow(m_window)) {
    KillTimer(m_window, kFollowTimer);
    DestroyWindow(m_window);
  }
  return 0;
}

}  // namespace

int Play(const PlayOptions& options) {
  Player player(options);
  return player.Run();
}

}  // namespace media
