// Conversions against their peers, in the same run:
//  - a 10-minute ADP recording to WAV, against ffmpeg decoding the same ADPCM
//    bytes (a WAV file with format tag 0x0020) to a WAV file;
//  - a 10-minute 44.1 kHz stereo MP2 to WAV, against ffmpeg;
//  - a 4000x3000 JPEG to EBJ, against ImageMagick's
//    convert IN -resize 720x576! -quality 75 OUT.jpg.
// The inputs are made with ffmpeg and ImageMagick at start. Each pair runs in
// rounds, ours then the peer's (five by default, --rounds=N), and the figure
// is the median of the rounds' ratios: for the conversions of recordings the
// peer's time over ours (above 1: we are faster), for the picture ours over
// the peer's.
#include <FreeImage.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "manager/background/ebj.h"
#include "manager/recordings/audio.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path g_dir;
Bytes g_adpcm, g_mp2;

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void Shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

// The ADPCM bytes of a WAV file made by ffmpeg (its data chunk).
Bytes DataChunk(const Bytes& wav) {
  size_t pos = 12;
  while (pos + 8 <= wav.size()) {
    uint32_t size =
        wav[pos + 4] | wav[pos + 5] << 8 | wav[pos + 6] << 16 | uint32_t(wav[pos + 7]) << 24;
    if (std::memcmp(&wav[pos], "data", 4) == 0)
      return Bytes(wav.begin() + pos + 8, wav.begin() + std::min(wav.size(), pos + 8 + size));
    pos += 8 + size + (size & 1);
  }
  return Bytes();
}

void MakeInputs() {
  g_dir = fs::temp_directory_path() / ("vt-bench-" + std::to_string(getpid()));
  fs::create_directories(g_dir);
  std::string d = g_dir.string();
  const char* ff = "ffmpeg -nostdin -v error -y";
  Shell(std::string(ff) +
        " -f lavfi -i "
        "'aevalsrc=0.4*sin(2*PI*(200+300*sin(t))*t)+0.05*(random(0)-0.5):s=32000:d=600'" +
        " -ac 1 -c:a adpcm_yamaha '" + d + "/voice.wav'");
  Shell(std::string(ff) +
        " -f lavfi -i 'aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=600'" +
        " -c:a mp2 -b:a 192k '" + d + "/song.mp2'");
  Shell("convert -size 4000x3000 -seed 3 plasma:fractal -quality 90 '" + d + "/photo.jpg'");
  g_adpcm = DataChunk(ReadAll(g_dir / "voice.wav"));
  g_mp2 = ReadAll(g_dir / "song.mp2");
}

// Runs a command line and returns its wall time in seconds.
double TimeCommand(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  Shell(cmd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <typename F>
double TimeCall(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One conversion of ours and the peer's on the same input.
struct Pair {
  const char* what;
  const char* peerName;
  std::function<bool()> ours;
  std::string peerCommand;
  std::vector<std::string> outputs;  // ours and the peer's output files
  double goal;
  bool higherIsBetter;  // the goal is a speed (peer time / ours); else a time ratio
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Rounds of ours then the peer's, so that the machine's other load falls on
// both alike; the median of the rounds' ratios is the figure. Each round
// writes new files, as a save does: the last round's outputs are removed
// before the clocks start (replacing a file first frees all of its old
// blocks, some 40 ms for the 100 MB of a WAV file).
void Compare(const Pair& p, int rounds) {
  std::vector<double> ours, peer, ratios;
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& out : p.outputs) std::remove(out.c_str());
    bool ok = true;
    double a = TimeCall([&] { ok = p.ours(); });
    if (!ok) {
      std::printf("%-36s our conversion failed\n", p.what);
      return;
    }
    double b = TimeCommand(p.peerCommand);
    ours.push_back(a);
    peer.push_back(b);
    ratios.push_back(p.higherIsBetter ? b / a : a / b);
  }
  double shown = Median(ratios);
  bool met = p.higherIsBetter ? shown >= p.goal : shown <= p.goal;
  std::printf("%-36s %7.3f s vs %-11s %7.3f s   %s %.2fx (goal %s %.2fx, median of %d) %s\n",
              p.what, Median(ours), p.peerName, Median(peer), p.higherIsBetter ? "speed" : "time",
              shown, p.higherIsBetter ? ">=" : "<=", p.goal, rounds, met ? "met" : "NOT MET");
  std::fflush(stdout);
}

double LoadAverage() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
  FreeImage_Initialise(FALSE);
  MakeInputs();
  const std::string d = g_dir.string();
  const std::string adpOut = d + "/ours-adp.wav", mp2Out = d + "/ours-mp2.wav";
  ImageItemData photo{};
  photo.format = FIF_JPEG;
  std::snprintf(photo.path, sizeof photo.path, "%s/photo.jpg", d.c_str());
  const char* ff = "ffmpeg -nostdin -v error -y -i '";
  const Pair pairs[] = {
      {"ADP -> WAV, 10 min",
       "ffmpeg",
       [&] {
         return ConvertAdpToWav(g_adpcm.data(), static_cast<uint32_t>(g_adpcm.size()),
                                adpOut.c_str());
       },
       ff + d + "/voice.wav' -c:a pcm_s16le -ac 2 '" + d + "/ffmpeg-adp.wav'",
       {adpOut, d + "/ffmpeg-adp.wav"},
       3.0,
       true},
      {"MP2 -> WAV, 10 min 44.1 kHz stereo",
       "ffmpeg",
       [&] {
         return ConvertMp2ToWav(g_mp2.data(), static_cast<uint32_t>(g_mp2.size()),
                                mp2Out.c_str()) == kMp2WavOk;
       },
       ff + d + "/song.mp2' -c:a pcm_s16le '" + d + "/ffmpeg-mp2.wav'",
       {mp2Out, d + "/ffmpeg-mp2.wav"},
       1.5,
       true},
      {"JPEG 4000x3000 -> EBJ",
       "ImageMagick",
       [&] { return ConvertToEbj(d.c_str(), &photo) == 1; },
       "convert '" + d + "/photo.jpg' -resize '720x576!' -quality 75 '" + d + "/magick.jpg'",
       {d + "/photo.ebj", d + "/magick.jpg"},
       0.2,
       false},
  };
  std::printf(
      "Ratios against the peers (same run, %d rounds each, load average %.1f on %u cores at"
      " the start):\n",
      rounds, LoadAverage(), std::thread::hardware_concurrency());
  for (const Pair& p : pairs) Compare(p, rounds);
  std::printf("load average at the end: %.1f\n", LoadAverage());
  FreeImage_DeInitialise();
  fs::remove_all(g_dir);
  return 0;
}
