// FFmpeg's objects owned by unique_ptr, FFmpeg's error texts, and UTF-8
// paths for FFmpeg (which takes file names in UTF-8 on Windows).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <memory>
#include <string>

namespace media {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct GraphFree {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// A pixel aspect that says nothing (0/0, 0/1) is square.
inline AVRational KnownAspect(AVRational sar) {
  return sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1};
}
// Decoders of some formats leave the channels' meaning open: such a layout
// becomes the usual one for its number of channels.
void KnownLayout(AVChannelLayout* layout);

inline FramePtr NewFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr NewPacket() { return PacketPtr(av_packet_alloc()); }

// How giving a packet to a decoder ended.
enum class DecodeEnd {
  kDone,         // its frames taken (or left out as damaged)
  kOutOfMemory,  // the decoder could not go on
  kStopped,      // the taker said stop
};

// Gives `packet` (nullptr: the stream's end, to flush the decoder) to
// `decoder` and hands each frame it gives back to `take(AVFrame*)`, which
// returns false to stop; the frame is unreferenced after it. A packet or a
// frame that cannot be decoded is left out and counted in `*skipped`; after
// `errorsInARow` failed frames in a row the packet's remaining frames are.
template <typename Take>
DecodeEnd DecodePacket(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame,
                       int errorsInARow, int64_t* skipped, Take take) {
  int errors = 0;
  bool sent = false;
  while (!sent) {
    int r = avcodec_send_packet(decoder, packet);
    if (r == AVERROR(ENOMEM)) return DecodeEnd::kOutOfMemory;
    sent = r != AVERROR(EAGAIN) || ++errors > 2;
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) ++*skipped;
    // EAGAIN: the decoder's frames first, then the packet again.
    while ((r = avcodec_receive_frame(decoder, frame)) != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      if (r == AVERROR(ENOMEM)) return DecodeEnd::kOutOfMemory;
      if (r < 0) {
        ++*skipped;
        if (++errors > errorsInARow) break;
        continue;
      }
      bool more = take(frame);
      av_frame_unref(frame);
      if (!more) return DecodeEnd::kStopped;
    }
  }
  return DecodeEnd::kDone;
}

std::string ErrorText(int averror);
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

// Writes to standard output at once (the Encoder reads it through a pipe).
void Print(const std::string& text);

}  // namespace media
