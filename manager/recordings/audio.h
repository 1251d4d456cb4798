// Recording audio: the microphone's 4-bit ADPCM and MP2 recordings turned
// into 16-bit stereo RIFF WAVE files, and the first MPEG frame header of an
// MP2 recording read for its playing time. Portable: no Win32 here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Size of a device recording's header (ADP) and trailer (both types).
constexpr uint32_t kRecordingHeaderBytes = 512;
constexpr uint32_t kAdpcmBlockBytes = 128;  // ADPCM bytes decoded at a time
constexpr uint32_t kWavHeaderBytes = 44;
constexpr uint32_t kMp2ChunkBytes = 2048;   // MP2 bytes fed to the decoder at a time
constexpr uint32_t kMp2WindowBytes = 4096;  // the decoder's input window

struct Mp2FrameInfo {
  uint32_t bitRate;     // kbit/s
  uint32_t sampleRate;  // Hz
  uint32_t lsf;         // 1 for MPEG-2 and MPEG-2.5, 0 for MPEG-1
  uint32_t duration;    // seconds
  uint32_t frameCount;
  uint32_t frameSize;  // bytes
};

// Results of ConvertMp2ToWav.
enum Mp2WavResult : int {
  kMp2WavOk = 0,
  kMp2WavCannotCreate = 2,
  kMp2WavWriteFailed = 3,  // the partial file has been removed
};

// ADPCM (the 4-bit Yamaha scheme). The decoder state is process-wide and
// carries on from call to call until ResetAdpcm.
void ResetAdpcm();
// Decodes n bytes (low nibble first) into 4 n samples: each decoded value is
// written twice (left, right). Returns the output byte count, 8 n.
size_t DecodeAdpcm(const uint8_t* in, int16_t* out, size_t n);

// Converts the ADPCM data after a recording's header (length L = file size
// minus 512) into a WAV file: (L - 512) / 128 whole blocks, the file's last
// 512 bytes are not audio. L below 512 gives an empty data chunk. False when
// an argument is missing, the file cannot be created or a write fails (then
// the partial file is removed).
bool ConvertAdpToWav(const uint8_t* data, uint32_t length, const char* wavPath);

// Decodes an MP2 recording (from its first byte, without the last 512 bytes)
// into a WAV file, replacing any file of that name.
int ConvertMp2ToWav(const uint8_t* data, uint32_t length, const char* wavPath);

// The 44-byte header: 2 channels, 16 bits, `sampleRate` samples a second
// (32000, the ADPCM recordings' rate, unless an MP2 stream has another).
constexpr uint32_t kWavSampleRate = 32000;
void FillWavHeader(uint8_t header[kWavHeaderBytes], uint32_t dataBytes,
                   uint32_t sampleRate = kWavSampleRate);
// Creates (replacing) a WAV file with a provisional header; nullptr on failure.
std::FILE* CreateWavFile(const char* path);
// Writes the header at offset 0. False when the write fails.
bool WriteWavHeader(std::FILE* file, uint32_t dataBytes, uint32_t sampleRate = kWavSampleRate);

// Reads the first frame header found in data[0 .. scanLength) and derives
// the stream's bit rate, frame size, frame count and duration for a stream
// of `total` bytes. Without a valid header (no sync, reserved version or
// layer, free format, bad bit-rate or sample-rate index) the info is zero.
void GetMp2FrameInfo(Mp2FrameInfo* info, const uint8_t* data, uint32_t scanLength, uint32_t total);

// libmad's 1.28 fixed-point sample to 16 bits.
inline int16_t ScaleSample(int32_t s) {
  if (s >= 0x10000000) return 32767;
  if (s <= -0x10000000) return -32767;
  return static_cast<int16_t>(s >> 13);
}

// The streaming MP2 decoder (process-wide, one conversion at a time).
void ResetMp2Decoder();
// Feeds `count` input bytes (at most kMp2ChunkBytes) through the 4096-byte
// window and appends the decoded stereo samples to `out`, which grows to hold
// every frame decoded in the call. `outBytes` is set to the bytes appended.
// Returns 0, or -1 on an unrecoverable decoding error.
int DecodeMp2Chunk(const uint8_t* in, size_t count, std::vector<uint8_t>& out, size_t* outBytes);
// At the end of the data: decodes the frames still in the window (libmad
// needs its end-of-stream guard for the last one). Same output as above.
int FlushMp2Decoder(std::vector<uint8_t>& out, size_t* outBytes);
