/*
 * Builds an FFmpeg filter graph from a text description and passes frames through it. Open must
 * succeed first, because the other methods use the end filters it stores; one Push can yield
 * several frames or none, so Pull is repeated until it returns 0.
 */
#include "media/win/filters.h"

namespace media {

bool FilterChain::Open(bool video, const std::string& source, const std::string& chain,
                       std::string* error, int threads) {
  m_graph.reset(avfilter_graph_alloc());
  // Set before the first filter is made, as the graph's threading is fixed then.
  m_graph->nb_threads = threads;
  const AVFilter* src = avfilter_get_by_name(video ? "buffer" : "abuffer");
  const AVFilter* sink = avfilter_get_by_name(video ? "buffersink" : "abuffersink");
  int r =
      avfilter_graph_create_filter(&m_source, src, "in", source.c_str(), nullptr, m_graph.get());
  if (r >= 0)
    r = avfilter_graph_create_filter(&m_sink, sink, "out", nullptr, nullptr, m_graph.get());
  if (r < 0) {
    *error = "cannot make the filters' ends: " + ErrorText(r);
    return false;
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  // Named from the chain's outside: the source's output feeds the chain's open input, and the
  // chain's open output feeds the sink.
  outputs->name = av_strdup("in");
  outputs->filter_ctx = m_source;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = m_sink;
  r = avfilter_graph_parse_ptr(m_graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (r >= 0) r = avfilter_graph_config(m_graph.get(), nullptr);
  if (r < 0) {
    *error = "cannot set up the filters \"" + chain + "\": " + ErrorText(r);
    return false;
  }
  return true;
}

bool FilterChain::Push(AVFrame* frame) {
  return av_buffersrc_add_frame_flags(m_source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

bool FilterChain::Close(int64_t pts) { return av_buffersrc_close(m_source, pts, 0) >= 0; }

int FilterChain::Pull(AVFrame* frame) {
  int r = av_buffersink_get_frame(m_sink, frame);
  if (r == AVERROR(EAGAIN)) return 0;
  // Returns 0 like the case above; only m_ended tells a finished chain from a waiting one.
  if (r == AVERROR_EOF) {
    m_ended = true;
    return 0;
  }
  return r < 0 ? r : 1;
}

}  // namespace media
