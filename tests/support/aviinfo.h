// The stream headers of an AVI file, for tests that check what MEncoder wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace avi {

// The stream headers of an AVI file: (fccType, fccHandler, width or format tag).
struct AviStream {
  std::string type, handler;
  uint32_t widthOrFormat = 0;
};
inline std::vector<AviStream> ReadAviStreams(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  std::vector<AviStream> streams;
  auto le32 = [&](size_t p) {
    return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | uint32_t(b[p + 3]) << 24;
  };
  size_t limit = std::min<size_t>(b.size(), 1 << 20);
  for (size_t p = 0; p + 64 < limit; ++p) {
    if (std::memcmp(&b[p], "strh", 4) == 0) {
      AviStream s;
      s.type.assign(reinterpret_cast<char*>(&b[p + 8]), 4);
      s.handler.assign(reinterpret_cast<char*>(&b[p + 12]), 4);
      uint32_t len = le32(p + 4);
      size_t f = p + 8 + len + (len & 1);
      if (f + 16 < b.size() && std::memcmp(&b[f], "strf", 4) == 0)
        s.widthOrFormat =
            s.type == "vids" ? le32(f + 12) : static_cast<uint32_t>(b[f + 8] | b[f + 9] << 8);
      streams.push_back(s);
    }
  }
  return streams;
}

}  // namespace avi
