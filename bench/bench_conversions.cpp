// Conversions against their peers, in the same run:
//  - a 10-minute ADP recording to WAV, against ffmpeg decoding the same ADPCM
//    bytes (a WAV file with format tag 0x0020) to a WAV file;
//  - a 10-minute 44.1 kHz stereo MP2 to WAV, against ffmpeg;
//  - a 4000x3000 JPEG to EBJ, against ImageMagick's
//    convert IN -resize 720x576! -quality 75 OUT.jpg.
// The inputs are made with ffmpeg and ImageMagick at start. Figures are the
// ratio of the peer's time to ours (above 1: we are faster).
#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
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
    uint32_t size = wav[pos + 4] | wav[pos + 5] << 8 | wav[pos + 6] << 16 | uint32_t(wav[pos + 7]) << 24;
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
  Shell(std::string(ff) + " -f lavfi -i 'aevalsrc=0.4*sin(2*PI*(200+300*sin(t))*t)+0.05*(random(0)-0.5):s=32000:d=600'" +
        " -ac 1 -c:a adpcm_yamaha '" + d + "/voice.wav'");
  Shell(std::string(ff) + " -f lavfi -i 'aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=600'" +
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

void BM_AdpToWav_Ours(benchmark::State& state) {
  std::string out = (g_dir / "ours-adp.wav").string();
  for (auto _ : state)
    state.SetIterationTime(TimeCall([&] {
      if (!ConvertAdpToWav(g_adpcm.data(), static_cast<uint32_t>(g_adpcm.size()), out.c_str()))
        state.SkipWithError("conversion failed");
    }));
  state.SetBytesProcessed(state.iterations() * g_adpcm.size());
}
void BM_AdpToWav_Ffmpeg(benchmark::State& state) {
  std::string cmd = "ffmpeg -nostdin -v error -y -i '" + (g_dir / "voice.wav").string() +
                    "' -c:a pcm_s16le -ac 2 '" + (g_dir / "ffmpeg-adp.wav").string() + "'";
  for (auto _ : state) state.SetIterationTime(TimeCommand(cmd));
  state.SetBytesProcessed(state.iterations() * g_adpcm.size());
}
void BM_Mp2ToWav_Ours(benchmark::State& state) {
  std::string out = (g_dir / "ours-mp2.wav").string();
  for (auto _ : state)
    state.SetIterationTime(TimeCall([&] {
      if (ConvertMp2ToWav(g_mp2.data(), static_cast<uint32_t>(g_mp2.size()), out.c_str()) != 0)
        state.SkipWithError("conversion failed");
    }));
  state.SetBytesProcessed(state.iterations() * g_mp2.size());
}
void BM_Mp2ToWav_Ffmpeg(benchmark::State& state) {
  std::string cmd = "ffmpeg -nostdin -v error -y -i '" + (g_dir / "song.mp2").string() +
                    "' -c:a pcm_s16le '" + (g_dir / "ffmpeg-mp2.wav").string() + "'";
  for (auto _ : state) state.SetIterationTime(TimeCommand(cmd));
  state.SetBytesProcessed(state.iterations() * g_mp2.size());
}
void BM_JpegToEbj_Ours(benchmark::State& state) {
  ImageItemData item{};
  item.format = FIF_JPEG;
  std::snprintf(item.path, sizeof item.path, "%s", (g_dir / "photo.jpg").c_str());
  std::string folder = g_dir.string();
  for (auto _ : state)
    state.SetIterationTime(TimeCall([&] {
      if (!ConvertToEbj(folder.c_str(), &item)) state.SkipWithError("conversion failed");
    }));
}
void BM_JpegToEbj_ImageMagick(benchmark::State& state) {
  std::string cmd = "convert '" + (g_dir / "photo.jpg").string() +
                    "' -resize '720x576!' -quality 75 '" + (g_dir / "magick.jpg").string() + "'";
  for (auto _ : state) state.SetIterationTime(TimeCommand(cmd));
}

BENCHMARK(BM_AdpToWav_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AdpToWav_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Mp2ToWav_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mp2ToWav_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JpegToEbj_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegToEbj_ImageMagick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each benchmark's mean time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1000.0;
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatio(const RatioReporter& r, const char* what, const char* ours, const char* peer,
                const char* peerName, double goal, bool higherIsBetter) {
  auto a = r.seconds.find(ours), b = r.seconds.find(peer);
  if (a == r.seconds.end() || b == r.seconds.end()) return;
  double speedup = b->second / a->second;  // peer time / our time
  double shown = higherIsBetter ? speedup : 1.0 / speedup;
  bool met = higherIsBetter ? shown >= goal : shown <= goal;
  std::printf("%-34s %7.3f s vs %-11s %7.3f s   %s %.2fx (goal %s %.2fx) %s\n", what, a->second,
              peerName, b->second, higherIsBetter ? "speed" : "time", shown,
              higherIsBetter ? ">=" : "<=", goal, met ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FreeImage_Initialise(FALSE);
  MakeInputs();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios against the peers (same run):\n");
  PrintRatio(reporter, "ADP -> WAV, 10 min", "BM_AdpToWav_Ours/iterations:5/manual_time",
             "BM_AdpToWav_Ffmpeg/iterations:5/manual_time", "ffmpeg", 1.5, true);
  PrintRatio(reporter, "MP2 -> WAV, 10 min 44.1 kHz stereo", "BM_Mp2ToWav_Ours/iterations:3/manual_time",
             "BM_Mp2ToWav_Ffmpeg/iterations:3/manual_time", "ffmpeg", 1.0, true);
  PrintRatio(reporter, "JPEG 4000x3000 -> EBJ", "BM_JpegToEbj_Ours/iterations:5/manual_time",
             "BM_JpegToEbj_ImageMagick/iterations:5/manual_time", "ImageMagick", 0.8, false);
  FreeImage_DeInitialise();
  fs::remove_all(g_dir);
  return 0;
}
