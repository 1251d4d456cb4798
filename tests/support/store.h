// A micsim store for tests: one ADP recording (four times ffmpeg's voice,
// several transfers long) in mtd1 and one MP2 recording in mtd2, with their
// records.tsv.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/testpaths.h"
#include "tools/micsim/device_model.h"

namespace teststore {

using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives empty bytes and no error.
inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}
inline void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

class Store {
 public:
  Store() : dir("store") {
    std::filesystem::create_directories(dir / "mtd1");
    std::filesystem::create_directories(dir / "mtd2");
    Bytes voice = ReadAll(testpaths::Fixture("audio/voice.adpcm")), adpcm;
    // The voice is repeated in memory before framing, so the result is one long recording, not
    // four.
    for (int i = 0; i < 4; ++i) adpcm.insert(adpcm.end(), voice.begin(), voice.end());
    adp = FrameAdpRecording(adpcm);
    mp2 = FrameMp2Recording(ReadAll(testpaths::Fixture("audio/song-44100-2.mp2")));
    // `dir / "mtd1"` is already a string, so the separator and name are appended to it as text.
    WriteAll(dir / "mtd1" + testpaths::kSep + "REC00001.ADP", adp);
    WriteAll(dir / "mtd2" + testpaths::kSep + "rec00002.mp2", mp2);
    // Lies beside the partition folders, and records.tsv doesn't list it.
    WriteAll(dir / "secret.txt", Bytes(600, 7));
    // The partition column picks the folder: 1 is mtd1, 2 is mtd2. The temporary stream closes the
    // file when the statement ends.
    std::ofstream(dir / "records.tsv") << "# song\ttitle\tnation\tquality\tyear\tpartition\tfile\n"
                                       << "1\tFirst Song\t82\t3\t2009\t1\tREC00001.ADP\n"
                                       << "2\tSecond Song\t1\t2\t0\t2\trec00002.mp2\n";
  }
  testpaths::TempFolder dir;
  // The same bytes as on disk, for comparing with what is read back.
  Bytes adp, mp2;
};

}  // namespace teststore
