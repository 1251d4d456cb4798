// MP2 decoding for the WAV conversion, on all of the machine's cores.
//
// libmad decodes a frame in two steps: mad_frame_decode reads the frame
// into subband samples, mad_synth_frame turns those into PCM through the
// polyphase filter bank. The first step stays on one thread and walks the
// data exactly as the chunk decoder does (2048-byte chunks through the
// 4096-byte window, then the flush), so the same frames come out of the same
// bytes, damaged data included. The second, most of the work, runs on worker
// threads in pieces of some 64 frames. The filter bank is the only state the
// synthesis carries from frame to frame: a ring of 16 slots per channel,
// each frame filling 12 to 36 of them, at a phase that advances by that many.
// A piece starts from a fresh filter bank (phase 0) and is first given
// "primer" frames, its predecessor's last ones, whose output is dropped:
// they begin at phase 0 and write every slot of every channel the piece
// uses, so the filter bank reaches the very state the serial decoder has at
// that frame. Where no such primers exist (a single-channel stretch after
// two-channel frames, Layer I frames of 12 slots), a piece starts from its
// predecessor's final filter bank instead, once that is done. The output is
// therefore identical, byte for byte, to the serial decoder's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The worker threads a conversion uses: one per core, none on a single core.
unsigned Mp2SynthesisThreads();

// Decodes `length` bytes of MP2 data and hands the 16-bit stereo PCM to
// `write` in order (false from `write` stops the decoding). With `threads`
// 0, or when no thread can be started, everything runs on the calling
// thread. Returns false when a write failed or memory ran out.
bool DecodeMp2Stream(const uint8_t* data, uint32_t length, unsigned threads,
                     const std::function<bool(const uint8_t*, size_t)>& write);
