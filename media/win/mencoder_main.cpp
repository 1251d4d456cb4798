// bin\mencoder.exe: converts a video into the AVI the microphone plays
// (MPEG-4 Part 2 with the XVID fourcc, MP3 sound, burnt-in SAMI subtitles),
// taking MEncoder's command line as the Encoder writes it and printing
// MEncoder's status lines.
//
// What a person keeps is what counts: every frame of the source and all of
// its sound come out, picture and sound end together, a damaged packet is
// skipped (and counted) rather than ending the run, and every failure prints
// a "Sorry," line and exits non-zero. The file is written under a temporary
// name beside the output and takes the output's name only once it is
// complete, so a failed or killed run leaves an earlier output as it was.
//
// The work runs as a pipeline on three threads joined by bounded hand-overs,
// so that both cores stay busy: the reading thread demultiplexes and decodes
// (the video decoder with frame threads of its own) and does all of the
// sound up to its MP3 packets; the scaling thread makes the output's frames
// (rate, size, subtitles); the main thread encodes them and writes the file,
// the sound's packets in between. Frames are handed on, never copied, and
// each stage keeps the order it was given: the file is the one a single
// thread would write. The first stage to fail stops the others.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/core/handoff.h"
#include "media/core/options.h"
#include "media/core/report.h"
#include "media/core/timeline.h"
#include "media/win/av.h"
#include "media/win/filters.h"
#include "media/win/source.h"
#include "media/win/stages.h"
#include "media/win/subtitles.h"

namespace media {
namespace {

// A timestamp further than this from where the file had got to is a
// discontinuity (a damaged stamp, recordings joined together), not a gap to
// fill with copies of a picture or with silence.
constexpr int64_t kJumpLimit = 10 * int64_t(AV_TIME_BASE);
// Errors in a row, with nothing read in between, after which a file counts as
// unreadable rather than damaged in places.
constexpr int kErrorsInARow = 1000;
// Decoded full-size pictures waiting for the scaler, and scaled ones for the
// encoder: enough to ride out a stage that is slow for a frame or two
// without holding many pictures.
constexpr size_t kDecodedFrames = 4;
constexpr size_t kScaledFrames = 6;
// Bands the scaler cuts each picture into, each on a thread of the filter
// graph's own: on a machine with many cores the decoder's frame threads
// outrun a scaling thread that works alone. Two or four make no difference
// on two cores and take a tenth off the whole conversion on many.
constexpr int kScaleThreads = 4;

// A decoded picture for the scaling thread. The last item has none: the end
// of the film, which the last picture lasts until (`end`, in the video
// stream's time base).
struct Decoded {
  FramePtr picture;
  int64_t end = AV_NOPTS_VALUE;
};

// For the main thread: a frame to encode (its time in the encoder's time
// base), or a sound packet ready for the file.
struct ToWrite {
  FramePtr picture;
  PacketPtr sound;
};

struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb != nullptr) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

std::string LayoutName(const AVChannelLayout& layout) {
  char name[64] = {};
  av_channel_layout_describe(&layout, name, sizeof name);
  return name;
}

class Conversion {
 public:
  explicit Conversion(const EncodeOptions& o)
      : m_o(o), m_timeline(kJumpLimit), m_decoded(kDecodedFrames), m_toWrite(kScaledFrames) {}
  int Run();

 private:
  bool Convert();
  // Says why (the first reason only) and stops every stage.
  bool Fail(const std::string& why);
  void Stop();
  bool OpenVideo();
  bool OpenAudio();
  bool OpenAudioInput(const AVChannelLayout& layout, int rate, int format, bool first);
  bool OpenOutput();
  bool Finish();
  void Discard();
  // The reading thread.
  void ReadAll();
  bool Read();
  bool PlacePacket(AVPacket* packet);
  bool Decode(AVCodecContext* decoder, const AVPacket* packet, bool video);
  bool FeedVideo(AVFrame* frame);
  bool FeedAudio(AVFrame* frame);
  bool MoveAudioInput();
  bool CloseAudioInput();
  bool DrainAudio();
  bool PadAudio(int64_t samples);
  bool EncodeSound(AVFrame* frame);
  bool EndOfInput();
  // The scaling thread.
  void ScaleAll();
  bool DrainVideo();
  // The main thread.
  bool WriteAll();
  bool EncodeVideo(AVFrame* frame);
  bool WritePacket(AVPacket* packet, AVStream* stream);
  bool EndOfSound();
  EncodeCounts Counts() const;
  void Report(bool force);
  void Summary();

  const EncodeOptions& m_o;
  Source m_source;
  OutputPtr m_output;
  std::wstring m_partPath;  // the file being written, renamed to m_o.output at the end
  BurntSubtitles m_subtitles;
  Timeline m_timeline;
  AVRational m_rate{0, 1};  // the output's frame rate

  // The picture's way: decoded on the reading thread, scaled on the scaling
  // thread, encoded on the main thread.
  struct VideoPath {
    CodecPtr decoder, encoder;
    AVRational encoderTimeBase{1, 1};  // the encoder's, for the scaling thread
    FilterChain chain;
    AVStream* out = nullptr;
    int64_t offset = 0;                // the film's start, in the stream's time base
    int64_t sourceFrameDuration = 1;   // one source frame, in the stream's time base
    int64_t nextPts = AV_NOPTS_VALUE;  // in the stream's time base
    int64_t end = AV_NOPTS_VALUE;      // the end of the last frame, from the film's start
    int64_t bytes = 0;                 // written
  } m_video;

  // The sound's way, all on the reading thread but its end. It goes through
  // two chains: the input chain turns whatever the decoder gives (rate,
  // channels, sample format) into the one format the MP3 encoder was opened
  // with, and is made anew when the source's format changes; the output
  // chain keeps the sound continuous in time (silence into gaps, overlaps
  // cut) and evens its volume.
  struct SoundPath {
    CodecPtr decoder, encoder;
    FilterChain input, output;
    AVChannelLayout inLayout{};
    int inRate = 0;
    int inFormat = -1;
    AVStream* out = nullptr;
    int64_t offset = 0;                // the film's start, in the stream's time base
    int64_t nextPts = AV_NOPTS_VALUE;  // in the stream's time base
    int64_t inputEnd = 0;             // the end of the sound given to the input chain, microseconds
    int64_t end = 0;                  // samples into the output chain, at the encoder's rate
    std::atomic<int64_t> written{0};  // samples given to the encoder
    int64_t limit = -1;               // samples the encoder is to get at most; -1: all
    int64_t bytes = 0;                // written
    // The sound's end is encoded by the main thread itself, once the
    // reading thread is done; until then its packets go through m_toWrite.
    bool direct = false;
  } m_sound;

  double m_length = -1;
  int64_t m_frames = 0;
  int64_t m_skipped = 0;  // damaged packets left out
  ULONGLONG m_started = 0;
  ReportThrottle m_throttle;
  std::mutex m_failing;
  std::atomic<bool> m_failed{false};
  Handoff<Decoded> m_decoded;  // reading thread to scaling thread
  Handoff<ToWrite> m_toWrite;  // scaling and reading threads to the main thread
  StageTimes m_stages;
};

bool Conversion::Fail(const std::string& why) {
  {
    // The first reason only: what fails after it fails because of it.
    std::lock_guard<std::mutex> lock(m_failing);
    if (!m_failed) Print(FailureText(why));
    m_failed = true;
  }
  Stop();
  return false;
}

void Conversion::Stop() {
  m_decoded.Stop();
  m_toWrite.Stop();
}

bool Conversion::OpenVideo() {
  std::string error;
  std::set<DWORD> threads = m_stages.Threads();
  m_video.decoder = m_source.OpenDecoder(m_source.VideoIndex(), 0, &error);
  if (!m_video.decoder) return Fail("the video cannot be decoded: " + error);
  m_stages.Adopt(Stage::Decode, threads);
  AVStream* st = m_source.Stream(m_source.VideoIndex());
  double sourceFps = m_source.FrameRate();
  double fps = m_o.frameRate > 0 ? m_o.frameRate : sourceFps;
  if (!(fps > 0)) fps = 25;
  m_rate = av_d2q(fps, 100000);
  m_video.sourceFrameDuration = std::max<int64_t>(
      1, av_rescale_q(1, av_inv_q(av_d2q(sourceFps > 0 ? sourceFps : fps, 100000)), st->time_base));
  const AVCodecParameters* p = st->codecpar;
  AVRational sar = m_source.PixelAspect();
  PictureSize size = OutputSize(m_o, p->width, p->height, av_q2d(sar));
  int w = size.width, h = size.height;
  int format = p->format >= 0 ? p->format : AV_PIX_FMT_YUV420P;
  char args[256];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                p->width, p->height, format, st->time_base.num, st->time_base.den, sar.num,
                sar.den);
  char chain[256];
  std::snprintf(chain, sizeof chain,
                "fps=fps=%d/%d:start_time=0:round=near,scale=%d:%d:flags=bicubic,format=yuv420p",
                m_rate.num, m_rate.den, w, h);
  threads = m_stages.Threads();
  if (!m_video.chain.Open(true, args, chain, &error, kScaleThreads)) return Fail(error);
  m_stages.Adopt(Stage::Scale, threads);

  const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  m_video.encoder.reset(avcodec_alloc_context3(mpeg4));
  AVCodecContext* e = m_video.encoder.get();
  e->width = w;
  e->height = h;
  e->pix_fmt = AV_PIX_FMT_YUV420P;
  e->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(m_video.chain.Sink());
  e->time_base = av_inv_q(m_rate);
  e->framerate = m_rate;
  e->bit_rate = int64_t(m_o.videoKbps) * 1000;
  e->gop_size = m_o.maxKeyInterval;
  e->max_b_frames = 0;
  e->thread_count = m_o.threads;
  e->thread_type = FF_THREAD_SLICE;
  e->codec_tag = MKTAG(m_o.fourcc[0], m_o.fourcc[1], m_o.fourcc[2], m_o.fourcc[3]);
  // Each macroblock's mode chosen by its cost in bits and error, with four
  // motion vectors where they pay and the zero vector always tried. No
  // trellis quantisation: under that mode decision it quantises every
  // candidate again, and took over half of the encoder's time for 0.1 dB on
  // smooth pictures (0.3 dB on grainy ones); the zero vector gives smooth
  // pictures 0.2 dB back for a tenth of that time. (The previous frame's
  // vectors as predictors would give more, but with the encoder's slice
  // threads their file differs from run to run.)
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "mbd", "rd", 0);
  av_dict_set(&opts, "mpv_flags", "+mv0", 0);
  av_dict_set(&opts, "flags", "+mv4", 0);
  threads = m_stages.Threads();
  int r = avcodec_open2(e, mpeg4, &opts);
  av_dict_free(&opts);
  if (r < 0) return Fail("the MPEG-4 encoder does not start: " + ErrorText(r));
  m_stages.Adopt(Stage::Encode, threads);
  m_video.encoderTimeBase = e->time_base;
  m_video.offset = m_source.StartIn(st->time_base);
  return true;
}

// The input chain for sound of this layout, rate and sample format. The
// first one picks the output's rate and channels from what MP3 allows; later
// ones keep those.
bool Conversion::OpenAudioInput(const AVChannelLayout& layout, int rate, int format, bool first) {
  char args[256];
  std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                rate, rate, av_get_sample_fmt_name(AVSampleFormat(format)),
                LayoutName(layout).c_str());
  std::string chain = "aresample,aformat=sample_fmts=fltp:";
  if (first) {
    chain +=
        "sample_rates=48000|44100|32000|24000|22050|16000|12000|11025|8000"
        ":channel_layouts=stereo|mono";
  } else {
    AVCodecContext* e = m_sound.encoder.get();
    chain += "sample_rates=" + std::to_string(e->sample_rate) +
             ":channel_layouts=" + LayoutName(e->ch_layout);
  }
  std::string error;
  m_sound.input = FilterChain();
  if (!m_sound.input.Open(false, args, chain, &error)) return Fail(error);
  av_channel_layout_uninit(&m_sound.inLayout);
  av_channel_layout_copy(&m_sound.inLayout, &layout);
  m_sound.inRate = rate;
  m_sound.inFormat = format;
  return true;
}

bool Conversion::OpenAudio() {
  std::string error;
  m_sound.decoder = m_source.OpenDecoder(m_source.AudioIndex(), 1, &error);
  if (!m_sound.decoder) {
    Print("Cannot decode the sound (" + error + "): the file is written without it.\n");
    return true;
  }
  AVCodecContext* d = m_sound.decoder.get();
  KnownLayout(&d->ch_layout);
  if (!OpenAudioInput(d->ch_layout, d->sample_rate, d->sample_fmt, true)) return false;

  AVFilterContext* in = m_sound.input.Sink();
  int rate = av_buffersink_get_sample_rate(in);
  AVChannelLayout layout{};
  av_buffersink_get_ch_layout(in, &layout);
  char args[256];
  std::snprintf(args, sizeof args,
                "time_base=1/%d:sample_rate=%d:sample_fmt=fltp:channel_layout=%s", rate, rate,
                LayoutName(layout).c_str());
  std::string chain = "aresample=async=1:first_pts=0";
  if (m_o.volumeNormalise) chain += ",dynaudnorm=f=250:g=7";
  chain += ",aformat=sample_fmts=fltp";
  av_channel_layout_uninit(&layout);
  if (!m_sound.output.Open(false, args, chain, &error)) return Fail(error);

  const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame");
  if (lame == nullptr) return Fail("there is no MP3 encoder");
  m_sound.encoder.reset(avcodec_alloc_context3(lame));
  AVCodecContext* e = m_sound.encoder.get();
  AVFilterContext* sink = m_sound.output.Sink();
  e->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
  e->sample_rate = av_buffersink_get_sample_rate(sink);
  av_buffersink_get_ch_layout(sink, &e->ch_layout);
  e->bit_rate = int64_t(m_o.audioKbps) * 1000;
  e->time_base = {1, e->sample_rate};
  int r = avcodec_open2(e, lame, nullptr);
  if (r < 0) return Fail("the MP3 encoder does not start: " + ErrorText(r));
  av_buffersink_set_frame_size(sink, unsigned(e->frame_size));
  AVStream* st = m_source.Stream(m_source.AudioIndex());
  m_sound.offset = m_source.StartIn(st->time_base);
  return true;
}

bool Conversion::OpenOutput() {
  m_partPath = m_o.output + L".part";
  AVFormatContext* out = nullptr;
  std::string path = Utf8(m_partPath);
  int r = avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str());
  if (r < 0) return Fail("cannot write AVI files: " + ErrorText(r));
  m_output.reset(out);
  m_video.out = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(m_video.out->codecpar, m_video.encoder.get());
  m_video.out->time_base = m_video.encoder->time_base;
  m_video.out->avg_frame_rate = m_rate;
  m_video.out->sample_aspect_ratio = m_video.encoder->sample_aspect_ratio;
  if (m_sound.encoder) {
    m_sound.out = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(m_sound.out->codecpar, m_sound.encoder.get());
    m_sound.out->time_base = m_sound.encoder->time_base;
  }
  r = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return Fail("cannot write beside the output file: " + ErrorText(r));
  r = avformat_write_header(out, nullptr);
  if (r < 0) return Fail("cannot write the output file: " + ErrorText(r));
  return true;
}

// The index written and the file closed, checked, and only then put in the
// place of the output (and of an earlier one of the same name).
bool Conversion::Finish() {
  int r = av_write_trailer(m_output.get());
  if (r < 0) return Fail("finishing the output file failed: " + ErrorText(r));
  AVIOContext* pb = m_output->pb;
  avio_flush(pb);
  if (pb->error < 0) return Fail("writing the output file failed: " + ErrorText(pb->error));
  r = avio_closep(&m_output->pb);
  m_output.reset();
  if (r < 0) return Fail("closing the output file failed: " + ErrorText(r));
  if (!MoveFileExW(m_partPath.c_str(), m_o.output.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Fail("the output file cannot be replaced (Windows error " +
                std::to_string(GetLastError()) + ")");
  }
  m_partPath.clear();
  return true;
}

void Conversion::Discard() {
  m_output.reset();
  if (!m_partPath.empty()) DeleteFileW(m_partPath.c_str());
  m_partPath.clear();
}

// The main thread's: a packet into the file (the muxer puts the streams'
// packets in the order of their times).
bool Conversion::WritePacket(AVPacket* packet, AVStream* stream) {
  StageTimer timer(m_stages, Stage::Write);
  (stream == m_video.out ? m_video.bytes : m_sound.bytes) += packet->size;
  packet->stream_index = stream->index;
  int r = av_interleaved_write_frame(m_output.get(), packet);
  return r >= 0 || Fail("writing the output file failed: " + ErrorText(r));
}

bool Conversion::EncodeVideo(AVFrame* frame) {
  AVCodecContext* e = m_video.encoder.get();
  int r;
  {
    StageTimer timer(m_stages, Stage::Encode);
    r = avcodec_send_frame(e, frame);
  }
  if (r < 0 && r != AVERROR_EOF) return Fail("encoding failed: " + ErrorText(r));
  PacketPtr packet = NewPacket();
  for (;;) {
    {
      StageTimer timer(m_stages, Stage::Encode);
      r = avcodec_receive_packet(e, packet.get());
    }
    if (r < 0) break;
    av_packet_rescale_ts(packet.get(), e->time_base, m_video.out->time_base);
    if (!WritePacket(packet.get(), m_video.out)) return false;
  }
  return r == AVERROR(EAGAIN) || r == AVERROR_EOF || Fail("encoding failed: " + ErrorText(r));
}

// The sound's packets go to the main thread, or are written at once when
// the main thread encodes the sound's end itself.
bool Conversion::EncodeSound(AVFrame* frame) {
  AVCodecContext* e = m_sound.encoder.get();
  int r = avcodec_send_frame(e, frame);
  if (r < 0 && r != AVERROR_EOF) return Fail("encoding failed: " + ErrorText(r));
  for (;;) {
    PacketPtr packet = NewPacket();
    r = avcodec_receive_packet(e, packet.get());
    if (r < 0) break;
    av_packet_rescale_ts(packet.get(), e->time_base, m_sound.out->time_base);
    if (m_sound.direct ? !WritePacket(packet.get(), m_sound.out)
                       : !m_toWrite.Push(ToWrite{nullptr, std::move(packet)}, false)) {
      return false;
    }
  }
  return r == AVERROR(EAGAIN) || r == AVERROR_EOF || Fail("encoding failed: " + ErrorText(r));
}

// The scaling thread's: the chain's frames, their subtitles drawn, on to the
// main thread. A frame is made writable (copied, when the chain repeats a
// picture) only where a subtitle is drawn into it.
bool Conversion::DrainVideo() {
  for (;;) {
    FramePtr frame = NewFrame();
    int r;
    {
      StageTimer timer(m_stages, Stage::Scale);
      r = m_video.chain.Pull(frame.get());
    }
    if (r <= 0) return r == 0 || Fail("filtering the video failed: " + ErrorText(r));
    AVRational tb = av_buffersink_get_time_base(m_video.chain.Sink());
    int64_t pts = av_rescale_q(frame->pts, tb, m_video.encoderTimeBase);
    int64_t ms = av_rescale_q(pts, m_video.encoderTimeBase, {1, 1000});
    if (m_subtitles.Showing(ms)) {
      StageTimer timer(m_stages, Stage::Subtitles);
      if (av_frame_make_writable(frame.get()) < 0) return Fail("out of memory");
      m_subtitles.Draw(frame.get(), ms);
    }
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (!m_toWrite.Push(ToWrite{std::move(frame), nullptr})) return false;
  }
}

void Conversion::ScaleAll() {
  Decoded item;
  while (m_decoded.Pop(&item)) {
    if (!item.picture) {  // the end of the film
      if (!m_video.chain.Close(item.end)) {
        Fail("the video's last frames cannot be filtered");
        return;
      }
      if (DrainVideo()) m_toWrite.Close();
      return;
    }
    bool pushed;
    {
      StageTimer timer(m_stages, Stage::Scale);
      pushed = m_video.chain.Push(item.picture.get());
    }
    if (!pushed) {
      Fail("the video's frames cannot be filtered");
      return;
    }
    item.picture.reset();
    if (!DrainVideo()) return;
  }
}

bool Conversion::DrainAudio() {
  FramePtr frame = NewFrame();
  int r;
  while ((r = m_sound.output.Pull(frame.get())) > 0) {
    if (m_sound.limit >= 0) {
      frame->nb_samples =
          int(std::clamp<int64_t>(m_sound.limit - m_sound.written, 0, frame->nb_samples));
    }
    if (frame->nb_samples > 0) {
      frame->pts = m_sound.written;
      m_sound.written += frame->nb_samples;
      if (!EncodeSound(frame.get())) return false;
    }
    av_frame_unref(frame.get());
  }
  return r == 0 || Fail("filtering the sound failed: " + ErrorText(r));
}

// What the input chain has made, into the output chain.
bool Conversion::MoveAudioInput() {
  FramePtr frame = NewFrame();
  int rate = m_sound.encoder->sample_rate;
  int r;
  while ((r = m_sound.input.Pull(frame.get())) > 0) {
    if (frame->pts != AV_NOPTS_VALUE) {
      frame->pts =
          av_rescale_q(frame->pts, av_buffersink_get_time_base(m_sound.input.Sink()), {1, rate});
    }
    int64_t start = frame->pts == AV_NOPTS_VALUE ? m_sound.end : frame->pts;
    m_sound.end = std::max(m_sound.end, start + frame->nb_samples);
    if (!m_sound.output.Push(frame.get())) return Fail("the sound cannot be filtered");
    av_frame_unref(frame.get());
    if (!DrainAudio()) return false;
  }
  return r == 0 || Fail("filtering the sound failed: " + ErrorText(r));
}

// The input chain ended after its last frame, and what it still held moved on.
bool Conversion::CloseAudioInput() {
  int64_t end = av_rescale_q(m_sound.inputEnd, AV_TIME_BASE_Q, {1, m_sound.inRate});
  if (!m_sound.input.Close(end)) return Fail("the sound cannot be filtered");
  return MoveAudioInput();
}

// `samples` of silence at the end of the sound.
bool Conversion::PadAudio(int64_t samples) {
  AVCodecContext* e = m_sound.encoder.get();
  while (samples > 0) {
    FramePtr frame = NewFrame();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = e->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &e->ch_layout);
    frame->nb_samples = int(std::min<int64_t>(samples, 4096));
    if (av_frame_get_buffer(frame.get(), 0) < 0) return Fail("out of memory");
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           AV_SAMPLE_FMT_FLTP);
    frame->pts = m_sound.end;
    m_sound.end += frame->nb_samples;
    samples -= frame->nb_samples;
    if (!m_sound.output.Push(frame.get())) return Fail("the sound cannot be filtered");
    if (!DrainAudio()) return false;
  }
  return true;
}

bool Conversion::FeedVideo(AVFrame* frame) {
  int64_t pts = frame->best_effort_timestamp;
  AVRational tb = m_source.Stream(m_source.VideoIndex())->time_base;
  // A frame stamped far ahead of everything read (a damaged stamp the packet
  // did not show) follows on from the one before instead.
  if (pts != AV_NOPTS_VALUE && m_timeline.TooFarAhead(av_rescale_q(pts, tb, AV_TIME_BASE_Q)))
    pts = AV_NOPTS_VALUE;
  if (pts == AV_NOPTS_VALUE) pts = m_video.nextPts;
  if (pts == AV_NOPTS_VALUE) pts = m_video.offset;
  int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : m_video.sourceFrameDuration;
  m_video.nextPts = pts + duration;
  frame->pts = pts - m_video.offset;
  m_video.end = m_video.end == AV_NOPTS_VALUE ? frame->pts + duration
                                              : std::max(m_video.end, frame->pts + duration);
  FramePtr picture = NewFrame();
  av_frame_move_ref(picture.get(), frame);
  return m_decoded.Push(Decoded{std::move(picture), AV_NOPTS_VALUE});
}

bool Conversion::FeedAudio(AVFrame* frame) {
  if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || frame->format < 0) {
    ++m_skipped;  // nothing a chain could take
    return true;
  }
  KnownLayout(&frame->ch_layout);
  // Broadcasts change between stereo and 5.1, or between rates: the input
  // chain is made anew for the new format, after what the old one holds.
  if (frame->sample_rate != m_sound.inRate || frame->format != m_sound.inFormat ||
      av_channel_layout_compare(&frame->ch_layout, &m_sound.inLayout) != 0) {
    if (!CloseAudioInput()) return false;
    if (!OpenAudioInput(frame->ch_layout, frame->sample_rate, frame->format, false)) return false;
  }
  AVRational tb = m_source.Stream(m_source.AudioIndex())->time_base;
  int64_t pts = frame->best_effort_timestamp;
  if (pts != AV_NOPTS_VALUE && m_timeline.TooFarAhead(av_rescale_q(pts, tb, AV_TIME_BASE_Q)))
    pts = m_sound.nextPts;
  if (pts != AV_NOPTS_VALUE)
    m_sound.nextPts = pts + av_rescale_q(frame->nb_samples, {1, frame->sample_rate}, tb);
  frame->pts = pts == AV_NOPTS_VALUE
                   ? AV_NOPTS_VALUE
                   : av_rescale_q(pts - m_sound.offset, tb, {1, frame->sample_rate});
  if (frame->pts != AV_NOPTS_VALUE) {
    m_sound.inputEnd = std::max(
        m_sound.inputEnd,
        av_rescale_q(frame->pts + frame->nb_samples, {1, frame->sample_rate}, AV_TIME_BASE_Q));
  }
  if (!m_sound.input.Push(frame)) return Fail("the sound cannot be filtered");
  return MoveAudioInput();
}

// A packet that cannot be decoded is left out and counted; only running out
// of memory ends the run.
bool Conversion::Decode(AVCodecContext* decoder, const AVPacket* packet, bool video) {
  FramePtr frame = NewFrame();
  DecodeEnd end = DecodePacket(decoder, packet, frame.get(), kErrorsInARow, &m_skipped,
                               [&](AVFrame* f) { return video ? FeedVideo(f) : FeedAudio(f); });
  return end == DecodeEnd::kDone || (end == DecodeEnd::kOutOfMemory && Fail("out of memory"));
}

// Packets far off the file's course of time are moved back onto it.
bool Conversion::PlacePacket(AVPacket* packet) {
  int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  if (stamp == AV_NOPTS_VALUE) return true;
  AVRational tb = m_source.Stream(packet->stream_index)->time_base;
  int64_t us = av_rescale_q(stamp, tb, AV_TIME_BASE_Q);
  int64_t shift = av_rescale_q(m_timeline.Place(us) - us, AV_TIME_BASE_Q, tb);
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
  return true;
}

// The whole file through the decoders. The end of the file ends it; a read
// error (a drive gone, a share lost) is a failure, not an end.
bool Conversion::Read() {
  AVFormatContext* format = m_source.Format();
  PacketPtr packet = NewPacket();
  int errors = 0;
  for (;;) {
    int r;
    {
      StageTimer timer(m_stages, Stage::Read);
      r = av_read_frame(format, packet.get());
    }
    AVIOContext* pb = format->pb;
    if (pb != nullptr && pb->error < 0 && pb->error != AVERROR_EOF)
      return Fail("reading the file failed: " + ErrorText(pb->error));
    if (r == AVERROR_EOF) return true;
    if (r == AVERROR(ENOMEM)) return Fail("out of memory");
    if (r < 0) {
      if (pb != nullptr && avio_feof(pb)) return true;  // a file cut short: what is there
      if (r != AVERROR_INVALIDDATA || ++errors > kErrorsInARow)
        return Fail("reading the file failed: " + ErrorText(r));
      ++m_skipped;
      continue;
    }
    errors = 0;
    bool ok = true;
    bool video = packet->stream_index == m_source.VideoIndex();
    bool audio = m_sound.encoder && packet->stream_index == m_source.AudioIndex();
    if (video || audio) {
      PlacePacket(packet.get());
      StageTimer timer(m_stages, video ? Stage::Decode : Stage::Sound);
      ok = Decode(video ? m_video.decoder.get() : m_sound.decoder.get(), packet.get(), video);
    }
    av_packet_unref(packet.get());
    if (!ok) return false;
  }
}

// The end of the file: decoders flushed, the sound's input ended, and the
// scaling thread told when the last picture ends: when the sound ends, if
// that is later (a song's single cover picture is shown all through it).
bool Conversion::EndOfInput() {
  {
    StageTimer timer(m_stages, Stage::Decode);
    if (!Decode(m_video.decoder.get(), nullptr, true)) return false;
  }
  if (m_sound.encoder) {
    StageTimer timer(m_stages, Stage::Sound);
    if (!Decode(m_sound.decoder.get(), nullptr, false)) return false;
    if (!CloseAudioInput()) return false;
  }
  if (m_video.end == AV_NOPTS_VALUE) return Fail("no picture of the video could be decoded");
  int videoIndex = m_source.VideoIndex();
  AVRational tb = m_source.Stream(videoIndex)->time_base;
  int64_t end = m_video.end;
  if (m_sound.encoder && m_sound.end > 0) {
    // Whole frames only: the part of a frame's time the sound runs on (an
    // encoder's padding, mostly) is cut from the sound instead.
    int64_t frames = av_rescale_q_rnd(m_sound.end, {1, m_sound.encoder->sample_rate},
                                      av_inv_q(m_rate), AV_ROUND_DOWN);
    end = std::max(end, av_rescale_q(frames, av_inv_q(m_rate), tb));
  }
  if (!m_decoded.Push(Decoded{nullptr, end})) return false;
  m_decoded.Close();
  return true;
}

void Conversion::ReadAll() {
  if (!Read() || !EndOfInput()) Stop();
}

// The main thread's: the frames encoded and written as they come, with the
// sound's packets, then the encoder flushed and the sound's end made.
bool Conversion::WriteAll() {
  ToWrite item;
  while (m_toWrite.Pop(&item)) {
    if (item.sound) {
      if (!WritePacket(item.sound.get(), m_sound.out)) return false;
      item.sound.reset();
      continue;
    }
    if (!EncodeVideo(item.picture.get())) return false;
    item.picture.reset();
    ++m_frames;
    Report(false);
  }
  // The scaling thread closes after the film's last frame; a stop is a failure.
  if (m_failed) return false;
  if (!EncodeVideo(nullptr)) return false;
  if (m_frames == 0) return Fail("no picture of the video could be written");
  return !m_sound.encoder || EndOfSound();
}

// The main thread's, once the reading thread is done with the sound (it
// handed its last packets over before the end of the film): the MP3 encoder
// puts its own delay before the sound, so the sound given to it ends that
// much before the picture, and both end together.
bool Conversion::EndOfSound() {
  m_sound.direct = true;
  AVCodecContext* e = m_sound.encoder.get();
  int64_t pictureSamples = av_rescale_q(m_frames, av_inv_q(m_rate), {1, e->sample_rate});
  m_sound.limit = std::max<int64_t>(0, pictureSamples - e->initial_padding);
  if (m_sound.end < m_sound.limit && !PadAudio(m_sound.limit - m_sound.end)) return false;
  if (!m_sound.output.Close(m_sound.end) || !DrainAudio() || !EncodeSound(nullptr)) {
    return Fail("the sound's end cannot be filtered");
  }
  return true;
}

EncodeCounts Conversion::Counts() const {
  EncodeCounts c;
  c.frames = m_frames;
  c.secondsPerFrame = av_q2d(av_inv_q(m_rate));
  c.length = m_length;
  c.elapsedSeconds = double(GetTickCount64() - m_started) / 1000.0;
  c.videoBytes = m_video.bytes;
  c.audioBytes = m_sound.bytes;
  c.audioSeconds = m_sound.encoder ? double(m_sound.written) / m_sound.encoder->sample_rate : 0;
  return c;
}

void Conversion::Report(bool force) {
  EncodeProgress p = MeasureProgress(Counts());
  if (m_throttle.Due(p.percent, GetTickCount64(), force)) Print(EncodeStatusLine(p));
}

void Conversion::Summary() {
  Print(EncodeSummary(Counts(), m_sound.encoder != nullptr, m_skipped, m_timeline.Jumps()));
}

bool Conversion::Convert() {
  std::string error;
  if (!m_source.Open(m_o.source, &error)) {
    Print(CannotOpenSourceText(Utf8(m_o.source), error));
    m_failed = true;
    return false;
  }
  if (m_source.VideoIndex() < 0)
    return Fail("this file has no video we can read (Video stream is mandatory!)");
  m_length = m_source.Length();
  if (!OpenVideo()) return false;
  if (m_source.AudioIndex() >= 0 && !OpenAudio()) return false;
  // A SAMI file beside the video is optional: none, nothing said. Never the
  // path here: the Encoder reads this output for failure texts, and a
  // person's file name is not ours to print into it.
  if (m_subtitles.Load(m_o, m_video.encoder->width, m_video.encoder->height)) {
    Print("SUB: Read " + std::to_string(m_subtitles.CueCount()) + " subtitles, font " +
          Utf8(m_subtitles.Family()) + "\n");
  } else if (!m_o.subtitles.empty() &&
             GetFileAttributesW(m_o.subtitles.c_str()) != INVALID_FILE_ATTRIBUTES) {
    Print("The subtitle file holds no subtitles we can read: the video is written without them.\n");
  }
  if (!OpenOutput()) return false;
  m_started = GetTickCount64();
  m_stages.Start();
  Report(true);
  bool ok;
  {
    std::thread reader([this] { ReadAll(); });
    std::thread scaler([this] { ScaleAll(); });
    ok = WriteAll();
    if (!ok) Stop();
    reader.join();
    scaler.join();
  }
  if (!ok || m_failed) return false;
  Report(true);
  if (!Finish()) return false;
  Summary();
  if (m_stages.On()) Print(m_stages.Text());
  return true;
}

int Conversion::Run() {
  Print("MEncoder for Zephra Encoder, on FFmpeg's libraries\n");
  bool ok = Convert();
  if (!ok) {
    if (!m_failed) Fail("the conversion failed");
    Discard();
  }
  av_channel_layout_uninit(&m_sound.inLayout);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace media

int wmain(int argc, wchar_t** argv) {
  av_log_set_level(AV_LOG_ERROR);
  std::vector<std::wstring> args(argv + 1, argv + argc);
  media::EncodeOptions options;
  std::wstring error;
  if (!media::ParseEncodeArgs(args, &options, &error)) {
    media::Print(media::EncodeCommandLineText(media::Utf8(error)));
    return 1;
  }
  return media::Conversion(options).Run();
}
