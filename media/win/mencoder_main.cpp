// bin\mencoder.exe: converts a video into the AVI the microphone plays
// (MPEG-4 Part 2 with the XVID fourcc, MP3 sound, burnt-in SAMI subtitles),
// taking MEncoder's command line as the Encoder writes it and printing
// MEncoder's status lines.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media/core/options.h"
#include "media/core/report.h"
#include "media/win/av.h"
#include "media/win/filters.h"
#include "media/win/source.h"
#include "media/win/subtitles.h"

namespace media {
namespace {

struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb != nullptr) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

// The picture size written: -xy's width with the display aspect kept, else
// the source's size; both even (4:2:0).
void OutputSize(const EncodeOptions& o, const AVCodecParameters* p, AVRational sar, int* w, int* h) {
  if (sar.num <= 0 || sar.den <= 0) sar = {1, 1};
  if (o.scaleWidth > 0) {
    double displayWidth = double(p->width) * av_q2d(sar);
    *w = o.scaleWidth;
    *h = std::max(2, int(double(p->height) * o.scaleWidth / displayWidth) & ~1);
  } else {
    *w = std::max(2, p->width & ~1);
    *h = std::max(2, p->height & ~1);
  }
}

class Conversion {
 public:
  explicit Conversion(const EncodeOptions& o) : m_o(o) {}
  int Run();

 private:
  bool Fail(const std::string& why);
  bool OpenVideo();
  bool OpenAudio();
  bool OpenOutput();
  bool Decode(AVCodecContext* decoder, AVPacket* packet, bool video);
  bool FeedVideo(AVFrame* frame);
  bool FeedAudio(AVFrame* frame);
  bool DrainVideo();
  bool DrainAudio();
  bool Encode(AVCodecContext* encoder, AVFrame* frame, AVStream* stream);
  void Report(bool force);
  void Summary();

  const EncodeOptions& m_o;
  Source m_source;
  CodecPtr m_videoDecoder, m_audioDecoder, m_videoEncoder, m_audioEncoder;
  FilterChain m_videoChain, m_audioChain;
  OutputPtr m_output;
  AVStream* m_videoOut = nullptr;
  AVStream* m_audioOut = nullptr;
  BurntSubtitles m_subtitles;
  AVRational m_rate{0, 1};
  int64_t m_videoOffset = 0;  // the film's start in each stream's time base
  int64_t m_audioOffset = 0;
  int64_t m_nextVideoPts = AV_NOPTS_VALUE;
  double m_length = -1;
  int64_t m_frames = 0;
  int64_t m_videoBytes = 0, m_audioBytes = 0;
  double m_audioSeconds = 0;
  ULONGLONG m_started = 0, m_lastReport = 0;
  int m_lastPercent = -1;
};

bool Conversion::Fail(const std::string& why) {
  Print("\nSorry, " + why + "\n\nExiting...\n");
  return false;
}

bool Conversion::OpenVideo() {
  std::string error;
  m_videoDecoder = m_source.OpenDecoder(m_source.VideoIndex(), 0, &error);
  if (!m_videoDecoder) return Fail("the video cannot be decoded: " + error);
  AVStream* st = m_source.Stream(m_source.VideoIndex());
  double fps = m_o.frameRate > 0 ? m_o.frameRate : m_source.FrameRate();
  if (!(fps > 0)) fps = 25;
  m_rate = av_d2q(fps, 100000);
  const AVCodecParameters* p = st->codecpar;
  AVRational sar = av_guess_sample_aspect_ratio(m_source.Format(), st, nullptr);
  int w = 0, h = 0;
  OutputSize(m_o, p, sar, &w, &h);
  int format = p->format >= 0 ? p->format : AV_PIX_FMT_YUV420P;
  char args[256];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", p->width,
                p->height, format, st->time_base.num, st->time_base.den, sar.num > 0 ? sar.num : 1,
                sar.den > 0 ? sar.den : 1);
  char chain[256];
  std::snprintf(chain, sizeof chain, "fps=fps=%d/%d:start_time=0:round=near,scale=%d:%d:flags=bicubic,format=yuv420p",
                m_rate.num, m_rate.den, w, h);
  if (!m_videoChain.Open(true, args, chain, &error)) return Fail(error);

  const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  m_videoEncoder.reset(avcodec_alloc_context3(mpeg4));
  AVCodecContext* e = m_videoEncoder.get();
  e->width = w;
  e->height = h;
  e->pix_fmt = AV_PIX_FMT_YUV420P;
  e->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(m_videoChain.Sink());
  e->time_base = av_inv_q(m_rate);
  e->framerate = m_rate;
  e->bit_rate = int64_t(m_o.videoKbps) * 1000;
  e->gop_size = m_o.maxKeyInterval;
  e->max_b_frames = 0;
  e->thread_count = m_o.threads;
  e->thread_type = FF_THREAD_SLICE;
  e->codec_tag = MKTAG(m_o.fourcc[0], m_o.fourcc[1], m_o.fourcc[2], m_o.fourcc[3]);
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "mbd", "rd", 0);
  av_dict_set(&opts, "trellis", "1", 0);
  av_dict_set(&opts, "flags", "+mv4", 0);
  int r = avcodec_open2(e, mpeg4, &opts);
  av_dict_free(&opts);
  if (r < 0) return Fail("the MPEG-4 encoder does not start: " + ErrorText(r));
  m_videoOffset = m_source.Format()->start_time == AV_NOPTS_VALUE
                      ? 0
                      : av_rescale_q(m_source.Format()->start_time, AV_TIME_BASE_Q, st->time_base);
  return true;
}

bool Conversion::OpenAudio() {
  std::string error;
  m_audioDecoder = m_source.OpenDecoder(m_source.AudioIndex(), 1, &error);
  if (!m_audioDecoder) {
    Print("Cannot decode the sound (" + error + "): the file is written without it.\n");
    return true;
  }
  AVCodecContext* d = m_audioDecoder.get();
  if (d->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    int channels = d->ch_layout.nb_channels;
    av_channel_layout_uninit(&d->ch_layout);
    av_channel_layout_default(&d->ch_layout, channels);
  }
  char layout[64] = {};
  av_channel_layout_describe(&d->ch_layout, layout, sizeof layout);
  char args[256];
  std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", d->sample_rate,
                d->sample_rate, av_get_sample_fmt_name(d->sample_fmt), layout);
  std::string chain = "aresample=async=1:first_pts=0";
  if (m_o.volumeNormalise) chain += ",dynaudnorm=f=250:g=7";
  chain += ",aformat=sample_fmts=fltp:sample_rates=48000|44100|32000|24000|22050|16000|12000|11025|8000"
           ":channel_layouts=stereo|mono";
  if (!m_audioChain.Open(false, args, chain, &error)) return Fail(error);

  const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame");
  if (lame == nullptr) return Fail("there is no MP3 encoder");
  m_audioEncoder.reset(avcodec_alloc_context3(lame));
  AVCodecContext* e = m_audioEncoder.get();
  AVFilterContext* sink = m_audioChain.Sink();
  e->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
  e->sample_rate = av_buffersink_get_sample_rate(sink);
  av_buffersink_get_ch_layout(sink, &e->ch_layout);
  e->bit_rate = int64_t(m_o.audioKbps) * 1000;
  e->time_base = {1, e->sample_rate};
  int r = avcodec_open2(e, lame, nullptr);
  if (r < 0) return Fail("the MP3 encoder does not start: " + ErrorText(r));
  av_buffersink_set_frame_size(sink, unsigned(e->frame_size));
  AVStream* st = m_source.Stream(m_source.AudioIndex());
  m_audioOffset = m_source.Format()->start_time == AV_NOPTS_VALUE
                      ? 0
                      : av_rescale_q(m_source.Format()->start_time, AV_TIME_BASE_Q, st->time_base);
  return true;
}

bool Conversion::OpenOutput() {
  AVFormatContext* out = nullptr;
  std::string path = Utf8(m_o.output);
  int r = avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str());
  if (r < 0) return Fail("cannot write AVI files: " + ErrorText(r));
  m_output.reset(out);
  m_videoOut = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(m_videoOut->codecpar, m_videoEncoder.get());
  m_videoOut->time_base = m_videoEncoder->time_base;
  m_videoOut->avg_frame_rate = m_rate;
  m_videoOut->sample_aspect_ratio = m_videoEncoder->sample_aspect_ratio;
  if (m_audioEncoder) {
    m_audioOut = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(m_audioOut->codecpar, m_audioEncoder.get());
    m_audioOut->time_base = m_audioEncoder->time_base;
  }
  r = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return Fail("cannot open the output file: " + ErrorText(r));
  r = avformat_write_header(out, nullptr);
  if (r < 0) return Fail("cannot write the output file: " + ErrorText(r));
  return true;
}

bool Conversion::Encode(AVCodecContext* encoder, AVFrame* frame, AVStream* stream) {
  int r = avcodec_send_frame(encoder, frame);
  if (r < 0 && r != AVERROR_EOF) return Fail("encoding failed: " + ErrorText(r));
  PacketPtr packet = NewPacket();
  while ((r = avcodec_receive_packet(encoder, packet.get())) >= 0) {
    (stream == m_videoOut ? m_videoBytes : m_audioBytes) += packet->size;
    av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    r = av_interleaved_write_frame(m_output.get(), packet.get());
    if (r < 0) return Fail("writing the output file failed: " + ErrorText(r));
  }
  return r == AVERROR(EAGAIN) || r == AVERROR_EOF || Fail("encoding failed: " + ErrorText(r));
}

bool Conversion::DrainVideo() {
  FramePtr frame = NewFrame();
  int r;
  while ((r = m_videoChain.Pull(frame.get())) > 0) {
    AVRational tb = av_buffersink_get_time_base(m_videoChain.Sink());
    int64_t pts = av_rescale_q(frame->pts, tb, m_videoEncoder->time_base);
    if (av_frame_make_writable(frame.get()) < 0) return Fail("out of memory");
    m_subtitles.Draw(frame.get(), av_rescale_q(pts, m_videoEncoder->time_base, {1, 1000}));
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (!Encode(m_videoEncoder.get(), frame.get(), m_videoOut)) return false;
    av_frame_unref(frame.get());
    ++m_frames;
    Report(false);
  }
  return r == 0 || Fail("filtering the video failed: " + ErrorText(r));
}

bool Conversion::DrainAudio() {
  FramePtr frame = NewFrame();
  int r;
  while ((r = m_audioChain.Pull(frame.get())) > 0) {
    m_audioSeconds += double(frame->nb_samples) / std::max(1, frame->sample_rate);
    if (!Encode(m_audioEncoder.get(), frame.get(), m_audioOut)) return false;
    av_frame_unref(frame.get());
  }
  return r == 0 || Fail("filtering the sound failed: " + ErrorText(r));
}

bool Conversion::FeedVideo(AVFrame* frame) {
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = m_nextVideoPts;
  if (pts == AV_NOPTS_VALUE) pts = m_videoOffset;
  int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : 1;
  m_nextVideoPts = pts + duration;
  frame->pts = pts - m_videoOffset;
  if (!m_videoChain.Push(frame)) return Fail("the video's frames cannot be filtered");
  return DrainVideo();
}

bool Conversion::FeedAudio(AVFrame* frame) {
  if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
    frame->pts = AV_NOPTS_VALUE;
  } else {
    AVRational tb = m_source.Stream(m_source.AudioIndex())->time_base;
    frame->pts = av_rescale_q(frame->best_effort_timestamp - m_audioOffset, tb, {1, frame->sample_rate});
  }
  if (!m_audioChain.Push(frame)) return Fail("the sound cannot be filtered");
  return DrainAudio();
}

bool Conversion::Decode(AVCodecContext* decoder, AVPacket* packet, bool video) {
  int r = avcodec_send_packet(decoder, packet);
  if (r < 0 && r != AVERROR_EOF && r != AVERROR_INVALIDDATA) return Fail("decoding failed: " + ErrorText(r));
  FramePtr frame = NewFrame();
  while ((r = avcodec_receive_frame(decoder, frame.get())) >= 0) {
    if (!(video ? FeedVideo(frame.get()) : FeedAudio(frame.get()))) return false;
    av_frame_unref(frame.get());
  }
  // A damaged piece of a stream is skipped, as players do.
  return true;
}

void Conversion::Report(bool force) {
  ULONGLONG now = GetTickCount64();
  double position = double(m_frames) * av_q2d(av_inv_q(m_rate));
  int percent = PercentDone(position, m_length);
  if (!force && percent == m_lastPercent && now - m_lastReport < 250) return;
  m_lastPercent = percent;
  m_lastReport = now;
  double elapsed = std::max(0.001, double(now - m_started) / 1000.0);
  EncodeProgress p;
  p.positionSeconds = position;
  p.frames = m_frames;
  p.percent = percent;
  p.framesPerSecond = double(m_frames) / elapsed;
  double done = m_length > 0 ? std::clamp(position / m_length, 0.001, 1.0) : 1.0;
  p.minutesLeft = int(elapsed / done * (1.0 - done) / 60.0);
  p.megabytes = int(double(m_videoBytes + m_audioBytes) / done / (1 << 20));
  p.videoKbps = position > 0 ? int(double(m_videoBytes) * 8 / position / 1000) : 0;
  p.audioKbps = m_audioSeconds > 0 ? int(double(m_audioBytes) * 8 / m_audioSeconds / 1000) : 0;
  Print(EncodeStatusLine(p));
}

void Conversion::Summary() {
  double seconds = double(m_frames) * av_q2d(av_inv_q(m_rate));
  char text[512];
  std::snprintf(text, sizeof text,
                "\nFlushing video frames.\nWriting index...\nWriting header...\n\n"
                "Video stream: %8.3f kbit/s  (%lld B/s)  size: %lld bytes  %.3f secs  %lld frames\n",
                seconds > 0 ? double(m_videoBytes) * 8 / seconds / 1000 : 0.0,
                static_cast<long long>(seconds > 0 ? double(m_videoBytes) / seconds : 0),
                static_cast<long long>(m_videoBytes), seconds, static_cast<long long>(m_frames));
  std::string out = text;
  if (m_audioEncoder) {
    std::snprintf(text, sizeof text, "\nAudio stream: %8.3f kbit/s  (%lld B/s)  size: %lld bytes  %.3f secs\n",
                  m_audioSeconds > 0 ? double(m_audioBytes) * 8 / m_audioSeconds / 1000 : 0.0,
                  static_cast<long long>(m_audioSeconds > 0 ? double(m_audioBytes) / m_audioSeconds : 0),
                  static_cast<long long>(m_audioBytes), m_audioSeconds);
    out += text;
  }
  Print(out);
}

int Conversion::Run() {
  Print("MEncoder for Zephra Encoder, on FFmpeg's libraries\n");
  std::string error;
  if (!m_source.Open(m_o.source, &error)) {
    Print("Cannot open \"" + Utf8(m_o.source) + "\": " + error +
          "\n============ Sorry, this file format is not recognized/supported =============\n"
          "Cannot open demuxer.\n\nExiting...\n");
    return 1;
  }
  if (m_source.VideoIndex() < 0) {
    Fail("this file has no video we can read (Video stream is mandatory!)");
    return 1;
  }
  m_length = m_source.Length();
  if (!OpenVideo()) return 1;
  if (m_source.AudioIndex() >= 0 && !OpenAudio()) return 1;
  if (m_subtitles.Load(m_o, m_videoEncoder->width, m_videoEncoder->height)) {
    Print("SUB: Read " + std::to_string(m_subtitles.CueCount()) + " subtitles, font " + Utf8(m_subtitles.Family()) +
          "\n");
  } else {
    Print("Cannot load subtitles '" + Utf8(m_o.subtitles) + "'.\n");
  }
  if (!OpenOutput()) return 1;
  m_started = GetTickCount64();
  Report(true);

  PacketPtr packet = NewPacket();
  int r;
  while ((r = av_read_frame(m_source.Format(), packet.get())) >= 0) {
    bool ok = true;
    if (packet->stream_index == m_source.VideoIndex()) ok = Decode(m_videoDecoder.get(), packet.get(), true);
    else if (m_audioEncoder && packet->stream_index == m_source.AudioIndex())
      ok = Decode(m_audioDecoder.get(), packet.get(), false);
    av_packet_unref(packet.get());
    if (!ok) return 1;
  }
  // The end: flush decoders, chains and encoders in that order.
  if (!Decode(m_videoDecoder.get(), nullptr, true) || !m_videoChain.Push(nullptr) || !DrainVideo() ||
      !Encode(m_videoEncoder.get(), nullptr, m_videoOut)) {
    return 1;
  }
  if (m_audioEncoder && (!Decode(m_audioDecoder.get(), nullptr, false) || !m_audioChain.Push(nullptr) ||
                         !DrainAudio() || !Encode(m_audioEncoder.get(), nullptr, m_audioOut))) {
    return 1;
  }
  Report(true);
  r = av_write_trailer(m_output.get());
  if (r < 0) {
    Fail("finishing the output file failed: " + ErrorText(r));
    return 1;
  }
  Summary();
  return 0;
}

}  // namespace
}  // namespace media

int wmain(int argc, wchar_t** argv) {
  av_log_set_level(AV_LOG_ERROR);
  std::vector<std::wstring> args(argv + 1, argv + argc);
  media::EncodeOptions options;
  std::wstring error;
  if (!media::ParseEncodeArgs(args, &options, &error)) {
    media::Print(media::Utf8(error) + "\nExiting...\n");
    return 1;
  }
  return media::Conversion(options).Run();
}
