/*
 * Opens a film with FFmpeg, picks one video and one audio stream and answers questions about them.
 * Open must succeed before anything else is called, since the other methods use the format context
 * without a check. A stream index of -1 means there is none, and Info then leaves that half of the
 * report at its defaults. Times come from the container first, with the streams as a fallback for
 * the length alone.
 */
#include "media/win/source.h"

#include <cctype>

namespace media {
namespace {

// A stream whose decoder we have and that is not a cover picture.
int BestStream(AVFormatContext* f, AVMediaType type) {
  // Asking for the decoder makes FFmpeg pass over streams it cannot decode.
  const AVCodec* decoder = nullptr;
  int index = av_find_best_stream(f, type, -1, -1, &decoder, 0);
  if (index < 0 || decoder == nullptr) return -1;
  // A cover picture as the best stream gives -1, with no second search: a song with cover art has
  // no video.
  if (f->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) return -1;
  return index;
}

std::string VideoFormatName(const AVCodecParameters* p) {
  // MPlayer names these by the codec whatever the container's tag (avc1, hvc1...).
  if (p->codec_id == AV_CODEC_ID_H264) return "H264";
  if (p->codec_id == AV_CODEC_ID_HEVC) return "HEVC";
  // The tag's first letter is in its lowest byte: 0x44495658 reads X, V, I, D. A tag of 0 or with
  // an unprintable byte falls through to the names by codec.
  char tag[5] = {char(p->codec_tag & 0xFF), char((p->codec_tag >> 8) & 0xFF),
                 char((p->codec_tag >> 16) & 0xFF), char((p->codec_tag >> 24) & 0xFF), 0};
  bool printable = p->codec_tag != 0;
  for (int i = 0; i < 4; ++i)
    printable = printable && std::isprint(static_cast<unsigned char>(tag[i]));
  if (printable) return tag;
  switch (p->codec_id) {
    case AV_CODEC_ID_H264:
      return "H264";
    case AV_CODEC_ID_HEVC:
      return "HEVC";
    case AV_CODEC_ID_MPEG4:
      return "FMP4";
    case AV_CODEC_ID_MPEG1VIDEO:
      return "0x10000001";
    case AV_CODEC_ID_MPEG2VIDEO:
      return "0x10000002";
    case AV_CODEC_ID_VC1:
      return "WVC1";
    case AV_CODEC_ID_WMV3:
      return "WMV3";
    case AV_CODEC_ID_VP8:
      return "VP80";
    case AV_CODEC_ID_VP9:
      return "VP90";
    case AV_CODEC_ID_MJPEG:
      return "MJPG";
    default:
      return avcodec_get_name(p->codec_id);
  }
}

// The codec decides first; other codecs give the container's tag as a decimal number, or FFmpeg's
// name when the tag is 0.
std::string AudioFormatName(const AVCodecParameters* p) {
  switch (p->codec_id) {
    case AV_CODEC_ID_AAC:
      return "MP4A";
    case AV_CODEC_ID_MP3:
      return "85";
    case AV_CODEC_ID_MP2:
      return "80";
    case AV_CODEC_ID_AC3:
      return "8192";
    case AV_CODEC_ID_PCM_S16LE:
      return "1";
    case AV_CODEC_ID_WMAV2:
      return "353";
    case AV_CODEC_ID_VORBIS:
      return "vrbs";
    case AV_CODEC_ID_OPUS:
      return "opus";
    case AV_CODEC_ID_FLAC:
      return "fLaC";
    default:
      return p->codec_tag ? std::to_string(p->codec_tag) : avcodec_get_name(p->codec_id);
  }
}

// Unknown becomes -1, which loses against any real length in Length's maximum.
double Seconds(int64_t ts, AVRational tb) {
  return ts == AV_NOPTS_VALUE ? -1 : double(ts) * av_q2d(tb);
}

}  // namespace

bool Source::Open(const std::wstring& path, std::string* error) {
  AVFormatContext* f = nullptr;
  int r = avformat_open_input(&f, Utf8(path).c_str(), nullptr, nullptr);
  if (r < 0) {
    *error = ErrorText(r);
    return false;
  }
  // Owned from here on, so the context is released even if reading the stream details fails. A
  // failed avformat_open_input has already freed its own.
  m_format.reset(f);
  r = avformat_find_stream_info(f, nullptr);
  if (r < 0) {
    *error = ErrorText(r);
    return false;
  }
  m_video = BestStream(f, AVMEDIA_TYPE_VIDEO);
  m_audio = BestStream(f, AVMEDIA_TYPE_AUDIO);
  return true;
}

// `index` must be a real stream, not -1. `error` is written only when the result is null.
CodecPtr Source::OpenDecoder(int index, int threads, std::string* error) const {
  const AVStream* st = Stream(index);
  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  if (decoder == nullptr) {
    *error = std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id);
    return nullptr;
  }
  CodecPtr ctx(avcodec_alloc_context3(decoder));
  int r = avcodec_parameters_to_context(ctx.get(), st->codecpar);
  if (r >= 0) {
    // Both must be set before avcodec_open2, which starts the decoder's threads; the time base
    // tells the decoder the unit of the packets' timestamps.
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = threads;
    r = avcodec_open2(ctx.get(), decoder, nullptr);
  }
  if (r < 0) {
    *error = ErrorText(r);
    return nullptr;
  }
  return ctx;
}

// The container counts in microseconds: 4004000 is 4.004 s. Without that, the longer of the two
// chosen streams counts, or -1 if neither knows.
double Source::Length() const {
  if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
    return double(m_format->duration) / AV_TIME_BASE;
  double best = -1;
  for (int index : {m_video, m_audio}) {
    if (index >= 0)
      best = std::max(best, Seconds(Stream(index)->duration, Stream(index)->time_base));
  }
  return best;
}

double Source::FrameRate() const {
  if (m_video < 0) return 0;
  const AVStream* st = Stream(m_video);
  // The average rate is preferred. A rate above 1000, such as 90000/1, is passed over as no real
  // frame rate.
  for (AVRational r : {st->avg_frame_rate, st->r_frame_rate}) {
    if (r.num > 0 && r.den > 0 && av_q2d(r) <= 1000) return av_q2d(r);
  }
  return 0;
}

double Source::StartTime() const {
  return m_format->start_time == AV_NOPTS_VALUE ? 0 : double(m_format->start_time) / AV_TIME_BASE;
}

// Rescaled in integers, without a detour through seconds: a start of 1400000 microseconds is
// 126000 in a time base of 1/90000.
int64_t Source::StartIn(AVRational timeBase) const {
  return m_format->start_time == AV_NOPTS_VALUE
             ? 0
             : av_rescale_q(m_format->start_time, AV_TIME_BASE_Q, timeBase);
}

MediaInfo Source::Info(const std::string& fileName) const {
  MediaInfo m;
  m.fileName = fileName;
  std::string demuxer = m_format->iformat->name;
  // FFmpeg may name a demuxer by a list, "mov,mp4,m4a,...", of which the first is kept; a name
  // without a comma stays whole.
  m.demuxer = demuxer.substr(0, demuxer.find(','));
  if (m_video >= 0) {
    const AVCodecParameters* p = Stream(m_video)->codecpar;
    m.hasVideo = p->width > 0 && p->height > 0;
    m.videoFormat = VideoFormatName(p);
    m.videoCodec = std::string("ff") + avcodec_get_name(p->codec_id);
    m.videoBitrate = p->bit_rate;
    m.width = p->width;
    m.height = p->height;
    m.framesPerSecond = FrameRate();
    // The shape as shown, not as stored: 720x576 with 16:15 pixels gives 720 * 16/15 / 576 =
    // 1.333.
    if (p->height > 0) m.aspect = double(p->width) * av_q2d(PixelAspect()) / p->height;
  }
  if (m_audio >= 0) {
    const AVCodecParameters* p = Stream(m_audio)->codecpar;
    m.hasAudio = true;
    m.audioFormat = AudioFormatName(p);
    m.audioCodec = std::string("ff") + avcodec_get_name(p->codec_id);
    m.audioBitrate = p->bit_rate;
    m.audioRate = p->sample_rate;
    m.audioChannels = p->ch_layout.nb_channels;
  }
  // A film whose timestamps begin below zero is reported as starting at 0.
  m.startTime = std::max(0.0, StartTime());
  m.length = Length();
  return m;
}

// Needs a video stream. With no frame passed, only the container and the stream are asked.
AVRational Source::PixelAspect() const {
  return KnownAspect(av_guess_sample_aspect_ratio(m_format.get(), Stream(m_video), nullptr));
}

}  // namespace media
