#include "media/win/player.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "media/core/clock.h"
#include "media/core/report.h"
#include "media/win/av.h"
#include "media/win/playerwindow.h"
#include "media/win/previewsound.h"
#include "media/win/screenpicture.h"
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

// The lyrics look as they do in a converted film this wide.
constexpr int kConvertedWidth = 720;

// The loop's times, in seconds.
// Sound decoded this far ahead of the clock is enough: reading waits.
constexpr double kSoundAhead = 1.5;
// Reading and decoding give the windows their turn after this long.
constexpr ULONGLONG kReadingSliceMs = 20;
// The longest and shortest sleep: the windows are answered at least this often.
constexpr double kLongestWait = 0.02;
constexpr double kShortestWait = 0.001;
// A picture due within this is shown now.
constexpr double kOnTime = 0.002;
// A picture later than this is left out, unless none was shown for kStillFor:
// a slow machine still sees pictures move.
constexpr double kTooLate = 0.2;
constexpr double kStillFor = 0.5;
// After a seek: pictures this close before the target are shown.
constexpr double kSeekSlack = 0.02;
// The end comes once the clock is this close to the last picture's and the
// sound's end.
constexpr double kEndSlack = 0.05;
// The status line at most this often.
constexpr ULONGLONG kStatusEveryMs = 250;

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
  Step NextPicture();
  void TakePicture(AVFrame* frame);
  bool ShowPicture();
  // A picture's timestamp in seconds of the film, `unknown` for none.
  double FilmSeconds(int64_t timestamp, double unknown) const;
  double Now() const;
  double Clock();
  double SoundEnd() const;
  void SeekBy(double seconds);
  void Status(bool force);
  void HandleMessages();
  void Wait(double seconds);

  const PlayOptions& m_o;
  Source m_source;
  CodecPtr m_video;
  FramePtr m_frame = NewFrame();
  PacketPtr m_packet = NewPacket();
  BurntSubtitles m_lyrics;
  bool m_haveLyrics = false;
  PlayerWindow m_windows;
  std::unique_ptr<VideoOut> m_out;
  PreviewSound m_sound;
  PlaybackClock m_clock;
  LARGE_INTEGER m_frequency{};
  bool m_quit = false;
  bool m_failed = false;
  bool m_demuxEnded = false;
  bool m_videoEnded = false;
  double m_start = 0;  // the film's first timestamp, seconds
  double m_length = 0;
  double m_frameSeconds = 0.04;
  double m_skipUntil = -1;  // after a seek: pictures before this are not shown
  ScreenPicture m_picture;  // the next picture, scaled to the window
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
  bool sound = m_sound.IsOpen();
  return m_clock.Now(Now(), sound ? m_sound.Played() : -1, sound ? m_sound.Queued() : 0);
}

double Player::SoundEnd() const { return m_sound.IsOpen() ? m_sound.End() : 0; }

double Player::FilmSeconds(int64_t timestamp, double unknown) const {
  if (timestamp == AV_NOPTS_VALUE) return unknown;
  return double(timestamp) * av_q2d(m_source.Stream(m_source.VideoIndex())->time_base) - m_start;
}

void Player::TakePicture(AVFrame* frame) {
  RECT client = {};
  GetClientRect(m_windows.DrawWindow(), &client);
  m_havePicture =
      m_picture.Make(frame, SIZE{client.right, client.bottom}, m_haveLyrics ? &m_lyrics : nullptr,
                     std::llround(m_picturePts * 1000));
}

Player::Step Player::NextPicture() {
  ULONGLONG began = GetTickCount64();
  for (;;) {
    int r = avcodec_receive_frame(m_video.get(), m_frame.get());
    if (r >= 0) {
      double pts = FilmSeconds(m_frame->best_effort_timestamp, m_picturePts + m_frameSeconds);
      if (pts >= m_skipUntil - kSeekSlack) {  // not before a seek's target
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
    if (GetTickCount64() - began > kReadingSliceMs) return Step::kMore;
    if (m_sound.IsOpen() && SoundEnd() - Clock() > kSoundAhead) return Step::kSoundAhead;
    r = av_read_frame(m_source.Format(), m_packet.get());
    if (r == AVERROR(EAGAIN)) return Step::kSoundAhead;
    if (r < 0) {
      m_demuxEnded = true;
      continue;
    }
    if (m_packet->stream_index == m_source.VideoIndex()) {
      avcodec_send_packet(m_video.get(), m_packet.get());
    } else if (m_sound.IsOpen() && m_packet->stream_index == m_sound.Stream()) {
      m_sound.Take(m_packet.get(), m_skipUntil);
    }
    av_packet_unref(m_packet.get());
  }
}

bool Player::ShowPicture() {
  VideoOut::Result r = m_out->Show(m_picture.Pixels(), m_picture.Stride(), m_picture.Width(),
                                   m_picture.Height(), m_picture.X(), m_picture.Y());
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
  if (m_sound.IsOpen()) m_sound.Seek(target);
  m_demuxEnded = m_videoEnded = m_havePicture = false;
  m_skipUntil = target;
  m_clock.Reset(target, Now());
  m_shownPts = target;
}

void Player::Status(bool force) {
  ULONGLONG now = GetTickCount64();
  if (!force && now - m_lastStatus < kStatusEveryMs) return;
  m_lastStatus = now;
  bool sound = m_sound.IsOpen();
  Print(PlayStatusLine(sound, sound ? Clock() : 0, m_shownPts, m_shown));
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
  MsgWaitForMultipleObjects(0, nullptr, FALSE,
                            DWORD(std::clamp(seconds, kShortestWait, kLongestWait) * 1000),
                            QS_ALLINPUT);
}

int Player::Run() {
  std::string error;
  if (!m_source.Open(m_o.file, &error) || m_source.VideoIndex() < 0) {
    Print(PlayCannotOpenText(Utf8(m_o.file), error.empty() ? "no video" : error));
    return 1;
  }
  m_video = m_source.OpenDecoder(m_source.VideoIndex(), 0, &error);
  if (!m_video) {
    Print(PlayNoVideoText(error));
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
          kVideoOutFailedText);
    return 1;
  }
  const AVCodecParameters* p = m_source.Stream(m_source.VideoIndex())->codecpar;
  RECT client = {};
  GetClientRect(m_windows.Window(), &client);
  Print(VideoOutLine(Utf8(m_o.videoOut), p->width, p->height, client.right, client.bottom,
                     m_out->Format()));
  // The lyrics: the SAMI file beside the video, as the conversion burns it in.
  m_haveLyrics = m_lyrics.LoadForPreview(
      SubtitleFileFor(m_o.file), CodePageNumber(m_o.subtitleCodePage), m_o.font, kConvertedWidth);
  if (m_haveLyrics) Print("SUB: Read " + std::to_string(m_lyrics.CueCount()) + " subtitles\n");
  if (!m_o.noSound && m_source.AudioIndex() >= 0 && !m_sound.Open(m_source, m_start)) {
    Print("Audio: no sound\n");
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
        Wait(kLongestWait / 2);
        Status(false);
        continue;
      }
    }
    if (!m_havePicture) {
      // The last picture is shown: the end, once its time and the sound are over.
      if (Clock() >= std::max(m_shownPts + m_frameSeconds, SoundEnd()) - kEndSlack) {
        if (m_sound.IsOpen()) m_sound.Drain();
        break;
      }
      Wait(kLongestWait);
      Status(false);
      continue;
    }
    double wait = m_picturePts - Clock();
    if (wait > kOnTime) {
      Wait(wait);
      Status(false);
      continue;
    }
    if (-wait > kTooLate && m_shown > 0 && m_picturePts - m_shownPts < kStillFor) {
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
    Print(PlayOutputFailedText(Utf8(m_o.videoOut), m_out->Error()));
    return 1;
  }
  Print(PlayEndText(m_quit ? PlayEnd::kQuit : PlayEnd::kEndOfFile));
  return 0;
}

}  // namespace

int Play(const PlayOptions& options) {
  Player player(options);
  return player.Run();
}

}  // namespace media
