#include "manager/recordings/audio.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/file.h"
#include "manager/recordings/mp2convert.h"

namespace {

// --- ADPCM -----------------------------------------------------------------

// The difference factor of a nibble is its low three bits' odd number
// (1 ... 15), negative when bit 3 is set.
const int32_t kDifferenceMagnitude[8] = {1, 3, 5, 7, 9, 11, 13, 15};
const int32_t kStepFactor[8] = {230, 230, 230, 230, 307, 409, 512, 614};

struct AdpcmState {
  int32_t predictor = 0;
  int32_t step = 127;
};
AdpcmState g_adpcm;

inline int16_t DecodeNibble(int32_t& predictor, int32_t& step, unsigned nibble) {
  // step x factor / 8, truncated toward zero: the magnitude's quotient, signed.
  const int32_t difference = (step * kDifferenceMagnitude[nibble & 7]) >> 3;
  predictor += (nibble & 8) ? -difference : difference;
  predictor = std::clamp<int32_t>(predictor, -32768, 32767);
  step = std::clamp<int32_t>((step * kStepFactor[nibble & 7]) >> 8, 127, 24576);
  return static_cast<int16_t>(predictor);
}

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool WriteAll(std::FILE* f, const void* data, size_t n) {
  return n == 0 || std::fwrite(data, 1, n, f) == n;
}

constexpr size_t kWavFileBufferBytes = 64 * 1024;

// Ends a conversion: puts the final header in place and closes the file; on
// any failure the partial file is removed.
bool FinishWav(std::FILE* f, const char* path, uint32_t dataBytes, bool ok,
               uint32_t sampleRate = kWavSampleRate) {
  ok = ok && WriteWavHeader(f, dataBytes, sampleRate) && std::fflush(f) == 0;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::remove(path);
  return ok;
}

// Two buffers in turn: while one is filled, a thread of its own writes the
// other to the file, so the system's copying of the bytes into its file
// cache runs beside the decoding. Without that thread, each buffer is
// written when it is handed over.
class BufferWriter {
 public:
  static constexpr size_t kBufferBytes = 256 * 1024;

  explicit BufferWriter(std::FILE* f) : m_file(f) {
    m_buffers[0].resize(kBufferBytes);
    m_buffers[1].resize(kBufferBytes);
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  ~BufferWriter() { Finish(); }
  BufferWriter(const BufferWriter&) = delete;
  BufferWriter& operator=(const BufferWriter&) = delete;

  // The buffer to fill now.
  uint8_t* Buffer() { return m_buffers[m_filling].data(); }

  // Writes the first `bytes` of the buffer just filled, then Buffer() is the
  // other one. False once a write has failed.
  bool Hand(size_t bytes) {
    if (!m_thread.joinable()) {
      m_ok = m_ok && WriteAll(m_file, Buffer(), bytes);
      return m_ok;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [&] { return m_pending < 0; });  // the other buffer is written
    m_pending = m_filling;
    m_pendingBytes = bytes;
    m_filling = 1 - m_filling;
    m_wake.notify_one();
    return m_ok;
  }

  // Waits for the last write. False if any failed.
  bool Finish() {
    if (m_thread.joinable()) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
      }
      m_wake.notify_one();
      m_thread.join();
    }
    return m_ok;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || m_pending >= 0; });
      if (m_pending < 0) return;  // stopped, nothing left
      const int buffer = m_pending;
      const size_t bytes = m_pendingBytes;
      const bool ok = m_ok;
      lock.unlock();
      const bool written = ok && WriteAll(m_file, m_buffers[buffer].data(), bytes);
      lock.lock();
      m_ok = written;
      m_pending = -1;
      m_idle.notify_one();
    }
  }

  std::FILE* m_file;
  std::vector<uint8_t> m_buffers[2];
  int m_filling = 0;  // the calling thread's
  // Guarded by m_mutex once the thread runs.
  std::mutex m_mutex;
  std::condition_variable m_wake, m_idle;
  int m_pending = -1;  // the buffer being written, if any
  size_t m_pendingBytes = 0;
  bool m_ok = true;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace

// CreateWavFile with the caller's stdio buffer (kept alive until fclose).
static std::FILE* CreateBufferedWav(const char* path, char* buffer, size_t size);

void ResetAdpcm() { g_adpcm = AdpcmState(); }

size_t DecodeAdpcm(const uint8_t* in, int16_t* out, size_t n) {
  int32_t predictor = g_adpcm.predictor, step = g_adpcm.step;
  for (size_t i = 0; i < n; ++i) {
    const int16_t low = DecodeNibble(predictor, step, in[i] & 0x0F);
    const int16_t high = DecodeNibble(predictor, step, in[i] >> 4);
    out[0] = low;
    out[1] = low;
    out[2] = high;
    out[3] = high;
    out += 4;
  }
  g_adpcm.predictor = predictor;
  g_adpcm.step = step;
  return 8 * n;
}

void FillWavHeader(uint8_t h[kWavHeaderBytes], uint32_t dataBytes, uint32_t sampleRate) {
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, dataBytes + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);               // PCM
  PutLe16(h + 22, 2);               // channels
  PutLe32(h + 24, sampleRate);      // samples per second
  PutLe32(h + 28, sampleRate * 4);  // bytes per second
  PutLe16(h + 32, 4);               // bytes per sample frame
  PutLe16(h + 34, 16);              // bits per sample
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
}

bool WriteWavHeader(std::FILE* file, uint32_t dataBytes, uint32_t sampleRate) {
  uint8_t header[kWavHeaderBytes];
  FillWavHeader(header, dataBytes, sampleRate);
  return std::fseek(file, 0, SEEK_SET) == 0 && WriteAll(file, header, sizeof header);
}

std::FILE* CreateWavFile(const char* path) { return CreateBufferedWav(path, nullptr, 0); }

static std::FILE* CreateBufferedWav(const char* path, char* buffer, size_t size) {
  std::FILE* f = vt::OpenForWriteExclusive(path);
  if (!f) return nullptr;
  if (buffer) std::setvbuf(f, buffer, _IOFBF, size);
  if (!WriteWavHeader(f, 0)) {
    std::fclose(f);
    std::remove(path);
    return nullptr;
  }
  return f;
}

bool ConvertAdpToWav(const uint8_t* data, uint32_t length, const char* wavPath) {
  if (!data || !wavPath) return false;
  char fileBuffer[kWavFileBufferBytes];
  std::FILE* f = CreateBufferedWav(wavPath, fileBuffer, sizeof fileBuffer);
  if (!f) return false;
  // The file's last 512 bytes are not audio; a shorter recording has none.
  uint32_t blocks =
      length >= kRecordingHeaderBytes ? (length - kRecordingHeaderBytes) / kAdpcmBlockBytes : 0;
  ResetAdpcm();
  // Blocks are decoded one at a time into the writer's buffers, which are
  // written as they fill.
  constexpr uint32_t kBlockOut = kAdpcmBlockBytes * 8;
  constexpr uint32_t kBlocksPerBuffer = BufferWriter::kBufferBytes / kBlockOut;
  bool ok = true;
  {
    BufferWriter writer(f);
    for (uint32_t b = 0; b < blocks && ok;) {
      uint32_t n = std::min(kBlocksPerBuffer, blocks - b);
      auto* out = reinterpret_cast<int16_t*>(writer.Buffer());
      for (uint32_t i = 0; i < n; ++i, ++b)
        DecodeAdpcm(data + static_cast<size_t>(b) * kAdpcmBlockBytes, out + i * kBlockOut / 2,
                    kAdpcmBlockBytes);
      ok = writer.Hand(static_cast<size_t>(n) * kBlockOut);
    }
    ok = writer.Finish() && ok;
  }
  return FinishWav(f, wavPath, blocks * kBlockOut, ok);
}

int ConvertMp2ToWav(const uint8_t* data, uint32_t length, const char* wavPath) {
  if (!wavPath) return kMp2WavCannotCreate;
  char fileBuffer[kWavFileBufferBytes];
  std::FILE* f = CreateBufferedWav(wavPath, fileBuffer, sizeof fileBuffer);
  if (!f) return kMp2WavCannotCreate;
  uint64_t total = 0;
  bool ok =
      DecodeMp2Stream(data, length, Mp2SynthesisThreads(), [&](const uint8_t* pcm, size_t bytes) {
        total += bytes;
        return total <= 0xFFFFFFFFu - 36 && WriteAll(f, pcm, bytes);
      });
  // The samples play at the stream's own rate: a 44100 Hz recording declared
  // as 32000 Hz would be heard slower and lower by a quarter.
  Mp2FrameInfo info{};
  uint32_t rate = kWavSampleRate;
  if (data && length > 0) {
    GetMp2FrameInfo(&info, data, length, length);
    for (uint32_t known : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
      if (info.sampleRate == known) rate = known;
  }
  return FinishWav(f, wavPath, static_cast<uint32_t>(total), ok, rate) ? kMp2WavOk
                                                                       : kMp2WavWriteFailed;
}

void GetMp2FrameInfo(Mp2FrameInfo* info, const uint8_t* data, uint32_t scanLength, uint32_t total) {
  static const uint16_t kBitRates[2][3][16] = {
      {// MPEG-1: Layer I, II, III
       {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      {// MPEG-2 and 2.5 (low sampling frequencies): Layer I, II, III
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  if (!info) return;
  *info = Mp2FrameInfo{};
  if (!data) return;

  uint32_t word = 0;
  uint32_t i = 0;
  for (; i < scanLength; ++i) {
    word = (word << 8) | data[i];
    if (i >= 1 && (word & 0xFFE0) == 0xFFE0) break;
  }
  if (i >= scanLength || scanLength - i - 1 < 3) return;  // no sync, or too little after it
  word = (word << 8) | data[i + 1];
  word = (word << 8) | data[i + 2];

  uint32_t version = (word >> 19) & 3;
  uint32_t layer = (word >> 17) & 3;
  uint32_t rateIndex = (word >> 12) & 15;
  uint32_t srIndex = (word >> 10) & 3;
  uint32_t padding = (word >> 9) & 1;
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3) return;
  uint32_t lsf = version == 3 ? 0 : 1;

  static const uint32_t kSampleRates[4][3] = {
      {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  uint32_t bitRate = kBitRates[lsf][3 - layer][rateIndex];
  uint32_t sampleRate = kSampleRates[version][srIndex];
  uint32_t frameSize;
  switch (layer) {
    case 3:  // Layer I
      frameSize = (12000 * bitRate / sampleRate + padding) * 4;
      break;
    case 2:  // Layer II
      frameSize = 144000 * bitRate / sampleRate + padding;
      break;
    default:  // Layer III
      frameSize = 144000 * bitRate / (sampleRate << lsf) + padding;
      break;
  }
  if (frameSize == 0) return;
  uint32_t frameCount = total / frameSize;
  info->bitRate = bitRate;
  info->sampleRate = sampleRate;
  info->lsf = lsf;
  info->frameCount = frameCount;
  info->frameSize = frameSize;
  info->duration =
      static_cast<uint32_t>((static_cast<uint64_t>(frameCount) * 1152 / sampleRate) >> lsf);
}
