// libFuzzer targets for the recording audio decoders, one program each:
// VT_FUZZ_WHICH 0 = ADPCM (decoder and conversion), 1 = MP2 (chunk decoder,
// the threaded decoding against it, and the conversion), 2 = the MPEG frame
// header reader.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "manager/recordings/audio.h"
#include "manager/recordings/mp2convert.h"

namespace {
std::string OutPath() {
  static std::string path = "/tmp/vt-fuzz-audio-" + std::to_string(getpid()) + ".wav";
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  switch (VT_FUZZ_WHICH) {
    case 0: {
      ResetAdpcm();
      std::vector<int16_t> out(size * 4 + 1);
      DecodeAdpcm(data, out.data(), size);
      ConvertAdpToWav(data, static_cast<uint32_t>(size), OutPath().c_str());
      break;
    }
    case 1: {
      // The chunk decoder fed in uneven pieces, then the whole conversion.
      ResetMp2Decoder();
      std::vector<uint8_t> out;
      size_t produced = 0;
      size_t pos = 0, step = 1 + (size % kMp2ChunkBytes);
      while (pos < size) {
        size_t n = std::min(step, size - pos);
        DecodeMp2Chunk(data + pos, n, out, &produced);
        pos += n;
      }
      FlushMp2Decoder(out, &produced);
      // The conversion's decoding on worker threads gives what the chunk
      // decoder gives in the conversion's chunks, byte for byte.
      std::vector<uint8_t> serial, threaded;
      ResetMp2Decoder();
      for (pos = 0; pos < size; pos += kMp2ChunkBytes) {
        DecodeMp2Chunk(data + pos, std::min<size_t>(kMp2ChunkBytes, size - pos), out, &produced);
        serial.insert(serial.end(), out.begin(), out.end());
      }
      FlushMp2Decoder(out, &produced);
      serial.insert(serial.end(), out.begin(), out.end());
      DecodeMp2Stream(data, static_cast<uint32_t>(size), 2, [&](const uint8_t* p, size_t n) {
        threaded.insert(threaded.end(), p, p + n);
        return true;
      });
      if (threaded != serial) __builtin_trap();
      ConvertMp2ToWav(data, static_cast<uint32_t>(size), OutPath().c_str());
      break;
    }
    default: {
      Mp2FrameInfo info;
      uint32_t total =
          size >= 4 ? data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24 : 0;
      GetMp2FrameInfo(&info, data, static_cast<uint32_t>(size), total);
      if (info.frameSize) {
        if (info.frameCount != total / info.frameSize) __builtin_trap();
      }
      break;
    }
  }
  std::remove(OutPath().c_str());
  return 0;
}
