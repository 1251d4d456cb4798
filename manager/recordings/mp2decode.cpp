// The streaming MP2 decoder over libmad's public interface: one process-wide
// decoder fed chunk by chunk, each frame synthesised as soon as it is decoded.
#include <mad.h>

#include "manager/recordings/audio.h"
#include "manager/recordings/mp2reader.h"

namespace {

// Chunk decoding, flush and reset all work on this one object and take no lock, so calls to them
// must not overlap.
Mp2Reader g_mp2;

void AppendFrame(std::vector<uint8_t>& out) {
  mad_synth_frame(&g_mp2.Synth(), &g_mp2.Frame());
  const mad_pcm& pcm = g_mp2.Synth().pcm;
  size_t at = out.size();
  // AppendPcm writes through a bare pointer, so the room must exist first: 1152 samples need 4608
  // bytes.
  out.resize(at + static_cast<size_t>(pcm.length) * 4);
  AppendPcm(pcm, out.data() + at);
}

}  // namespace

void AppendPcm(const mad_pcm& pcm, uint8_t* p) {
  const mad_fixed_t* left = pcm.samples[0];
  const mad_fixed_t* right = pcm.channels == 2 ? pcm.samples[1] : pcm.samples[0];
  for (unsigned i = 0; i < pcm.length; ++i) {
    // Going through unsigned keeps the byte split well defined for negative samples: -2 becomes
    // 0xFFFE and is stored as FE FF.
    uint16_t l = static_cast<uint16_t>(ScaleSample(left[i]));
    uint16_t r = static_cast<uint16_t>(ScaleSample(right[i]));
    p[0] = static_cast<uint8_t>(l);
    p[1] = static_cast<uint8_t>(l >> 8);
    p[2] = static_cast<uint8_t>(r);
    p[3] = static_cast<uint8_t>(r >> 8);
    p += 4;
  }
}

void ResetMp2Decoder() { g_mp2.Reset(); }

// A chunk that completes no frame leaves `out` empty with result 0. On -1, `out` still holds the
// frames decoded before the error.
int DecodeMp2Chunk(const uint8_t* in, size_t count, std::vector<uint8_t>& out, size_t* outBytes) {
  out.clear();
  int result = g_mp2.Feed(in, count, [&] { AppendFrame(out); });
  if (outBytes) *outBytes = out.size();
  return result;
}

int FlushMp2Decoder(std::vector<uint8_t>& out, size_t* outBytes) {
  out.clear();
  int result = g_mp2.Flush([&] { AppendFrame(out); });
  if (outBytes) *outBytes = out.size();
  return result;
}
