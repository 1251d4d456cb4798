// What a person keeps from our bin\mencoder.exe: clips made by ffmpeg, each
// converted under Wine with the Encoder's own "Normal" command line, the
// result read by Debian's ffprobe as a player would read it (frames per
// stream, picture and sound lengths) and the output judged by the Encoder's
// own parser.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "encoder/engine/command.h"
#include "encoder/engine/parsers.h"
#include "fw/handles.h"
#include "tests/support/testpaths.h"
#include "tests/support/unixrun.h"
#include "tests/support/wintest.h"

namespace {

std::string Narrow(const std::wstring& w) { return unixrun::Narrow(w); }

struct Poster : MessagePoster {
  void Post(unsigned) override {}
};

// The Encoder's verdict on a run's output, fed in status-line pieces as its
// redirector would.
bool EncoderSaysOk(const std::string& out) {
  EncodeProgressParser parser;
  Poster poster;
  parser.m_pOwner = &poster;
  std::wstring text = unixrun::Widen(out);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(L'\r', at);
    end = end == std::wstring::npos ? text.size() : end + 1;
    parser.OnPiece(text.substr(at, end - at).c_str());
    at = end;
  }
  return parser.m_bSucceeded.load();
}

// What ffprobe counts in a file, stream by stream, decoding every frame.
struct Counted {
  long long videoFrames = -1;
  double frameRate = 0;
  long long audioFrames = -1;
  int sampleRate = 0;
  // MP3 frames hold 1152 samples (576 below 32 kHz).
  double PictureSeconds() const { return frameRate > 0 ? videoFrames / frameRate : 0; }
  double SoundSeconds() const {
    return sampleRate > 0 ? audioFrames * (sampleRate >= 32000 ? 1152.0 : 576.0) / sampleRate : 0;
  }
};

Counted Count(const std::wstring& file) {
  std::string text;
  unixrun::RunShell(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,nb_read_frames,r_frame_rate,sample_rate -of compact=p=0 \"$0\"",
      {unixrun::Widen(unixrun::UnixPath(file))}, &text, 120000);
  Counted c;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto value = [&](const std::string& key) {
      size_t at = line.find(key + "=");
      return at == std::string::npos
                 ? std::string()
                 : line.substr(at + key.size() + 1, line.find('|', at) - at - key.size() - 1);
    };
    if (value("codec_type") == "video" && c.videoFrames < 0) {
      c.videoFrames = std::atoll(value("nb_read_frames").c_str());
      std::string rate = value("r_frame_rate");
      size_t slash = rate.find('/');
      if (slash != std::string::npos)
        c.frameRate = std::atof(rate.c_str()) / std::atof(rate.c_str() + slash + 1);
    } else if (value("codec_type") == "audio" && c.audioFrames < 0) {
      c.audioFrames = std::atoll(value("nb_read_frames").c_str());
      c.sampleRate = std::atoi(value("sample_rate").c_str());
    }
  }
  return c;
}

// The mean grey level of frame `n` (0 black, 255 white).
double MeanGrey(const std::wstring& file, long long n) {
  std::string pixels;
  unixrun::RunShell("ffmpeg -nostdin -v error -i \"$0\" -vf \"select=eq(n\\," + std::to_string(n) +
                        "),scale=32:18,format=gray\" -frames:v 1 -f rawvideo -",
                    {unixrun::Widen(unixrun::UnixPath(file))}, &pixels);
  if (pixels.empty()) return -1;
  double sum = 0;
  for (char p : pixels) sum += uint8_t(p);
  return sum / double(pixels.size());
}

// The loudness (dBFS) of the sound between `from` and `to` seconds.
double MeanVolume(const std::wstring& file, double from, double to) {
  std::string text;
  unixrun::RunShell(
      "ffmpeg -nostdin -i \"$0\" -vn -af atrim=" + std::to_string(from) + ":" + std::to_string(to) +
          ",volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \\([-0-9.]*\\) dB.*/\\1/p'",
      {unixrun::Widen(unixrun::UnixPath(file))}, &text);
  return text.empty() ? -200 : std::atof(text.c_str());
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream f(Narrow(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ConversionTest : public ::testing::Test {
 protected:
  std::wstring Copy(const std::string& fixture) {
    std::wstring target = wintest::Utf8ToWide(m_dir / fixture);
    EXPECT_TRUE(CopyFileW(wintest::Utf8ToWide(testpaths::Fixture("conversion/" + fixture)).c_str(),
                          target.c_str(), FALSE));
    return target;
  }
  // The Encoder's conversion command for `source` at quality Normal.
  static std::wstring Command(const std::wstring& source, int width, double fps) {
    ConversionPaths p = MakeConversionPaths(source);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return ConversionCommand(wintest::Utf8ToWide(wintest::ExeDir()), source, p.outputPath,
                             OutputFrameRate(fps), 1, ScalingText(width),
                             SubtitleOptions(windows) + p.subtitlePath);
  }
  static wintest::RunResult Run(const std::wstring& line) {
    size_t close = line.find(L'"', 1);
    wintest::RunResult r;
    EXPECT_TRUE(wintest::RunCapture(Narrow(line.substr(1, close - 1)),
                                    Narrow(line.substr(close + 2)), &r, 150000))
        << Narrow(line);
    return r;
  }
  wintest::TempDir m_dir;
};

TEST_F(ConversionTest, EveryFrameAndAllTheSoundComeOutAndPictureAndSoundEndTogether) {
  struct Case {
    const char* file;
    double fps;           // the source's, as identification gives it
    long long frames;     // the output's
    bool framesAsSource;  // the source has exactly those frames (ffprobe counts them)
    const char* printed;  // a text the run prints, or nullptr
  } cases[] = {
      // The last of 96 frames (white) is not lost.
      {"film.mp4", 23.976, 96, true, nullptr},
      // One picture, 4 s of sound: the picture lasts as long as the sound.
      {"cover.mp4", 25, 100, false, nullptr},
      // No SAMI file beside it: nothing in the output may read as a failure.
      {"Sorry, Sorry.mp4", 25, 50, true, nullptr},
      // Stereo at 48 kHz, then 5.1 at 44.1 kHz: the sound goes on to the end.
      {"joined.ts", 25, 100, true, nullptr},
      // The clock jumps an hour ahead half-way: four seconds, not an hour.
      {"jump.ts", 25, 100, true, "Timestamps jumped"},
      // Packets in the middle do not decode: left out, counted, the rest kept.
      {"damaged.mp4", 25, 100, false, "damaged packets of the source"},
      // Cut short: what is there.
      {"truncated.ts", 25, 54, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::wstring source = Copy(c.file);
    wintest::RunResult r = Run(Command(source, 640, c.fps));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_TRUE(EncoderSaysOk(r.output)) << r.output;
    if (c.printed != nullptr) {
      EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
    }
    std::wstring output = MakeConversionPaths(source).outputPath;
    EXPECT_FALSE(Exists(output + L".part"));
    Counted out = Count(output);
    EXPECT_EQ(out.videoFrames, c.frames);
    if (c.framesAsSource) {
      EXPECT_EQ(out.videoFrames, Count(source).videoFrames);
    }
    EXPECT_NEAR(out.SoundSeconds(), out.PictureSeconds(), 1.0 / c.fps)
        << "sound and picture lengths";
  }
  std::wstring film = MakeConversionPaths(wintest::Utf8ToWide(m_dir / "film.mp4")).outputPath;
  EXPECT_GT(MeanGrey(film, 95), 200) << "the last picture is the source's last, white";
  EXPECT_LT(MeanGrey(film, 94), 30);
  std::wstring joined = MakeConversionPaths(wintest::Utf8ToWide(m_dir / "joined.ts")).outputPath;
  EXPECT_GT(MeanVolume(joined, 0.5, 1.5), -40) << "stereo part";
  EXPECT_GT(MeanVolume(joined, 2.5, 3.8), -40) << "5.1 part";
}

// Reading, scaling and encoding run on threads of their own: however they
// happen to take turns, the file is the same, byte for byte.
TEST_F(ConversionTest, TheSameSourceGivesTheSameFileEveryTime) {
  std::wstring source = Copy("joined.ts");
  std::wstring output = MakeConversionPaths(source).outputPath;
  std::string first;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    wintest::RunResult r = Run(Command(source, 640, 25));
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    std::string bytes = ReadAll(output);
    ASSERT_FALSE(bytes.empty());
    if (run == 0) {
      first = bytes;
    } else {
      EXPECT_TRUE(bytes == first) << "run " << run << " differs from the first";
    }
  }
}

// A conversion stopped half-way (the Encoder's Stop, a crash, a power cut)
// over an earlier good output leaves that output as it was, byte for byte.
TEST_F(ConversionTest, ARunKilledHalfWayLeavesTheEarlierOutputAsItWas) {
  std::wstring source = Copy("long.mp4");
  std::wstring command = Command(source, 640, 25);
  wintest::RunResult first = Run(command);
  ASSERT_EQ(first.exitCode, 0u) << first.output;
  std::wstring output = MakeConversionPaths(source).outputPath;
  std::string good = ReadAll(output);
  ASSERT_GT(good.size(), 100000u);

  // Half-way by its own status lines, read as the Encoder reads them.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  fw::UniqueHandle read, write;
  ASSERT_TRUE(CreatePipe(read.put(), write.put(), &sa, 0));
  SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write.get();
  si.hStdError = write.get();
  PROCESS_INFORMATION pi = {};
  std::wstring line = command;
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &si, &pi));
  fw::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  write.reset();  // the child holds the only write end now
  EncodeProgressParser parser;
  Poster poster;
  parser.m_pOwner = &poster;
  char buffer[4096];
  DWORD got = 0;
  while (parser.m_nPercent < 40 && ReadFile(read.get(), buffer, sizeof buffer - 1, &got, nullptr) &&
         got > 0) {
    buffer[got] = 0;
    parser.OnPiece(unixrun::Widen(buffer).c_str());
  }
  EXPECT_GE(parser.m_nPercent.load(), 40) << "the conversion ended before half-way";
  TerminateProcess(process.get(), 1);
  WaitForSingleObject(process.get(), INFINITE);
  EXPECT_TRUE(ReadAll(output) == good) << "the earlier output changed";

  // The next run replaces it and leaves nothing beside it.
  wintest::RunResult again = Run(command);
  EXPECT_EQ(again.exitCode, 0u) << again.output;
  EXPECT_FALSE(Exists(output + L".part"));
  EXPECT_EQ(Count(output).videoFrames, 500);
}

// A source that stops being readable half-way (a USB stick pulled out, a
// network share gone) is a failure, not the end of the film: here a named
// pipe whose server goes away after 60 % of a transport stream.
TEST_F(ConversionTest, AReadErrorHalfWayIsAFailureNotAnEnd) {
  std::string bytes = ReadAll(wintest::Utf8ToWide(testpaths::Fixture("conversion/stream.ts")));
  ASSERT_GT(bytes.size(), 100000u);
  const std::wstring pipeName =
      L"\\\\.\\pipe\\vt-conversion-source-" + std::to_wstring(GetCurrentProcessId());
  fw::UniqueHandle pipe(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr));
  ASSERT_TRUE(pipe.valid());
  std::thread server([&] {
    if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    size_t cut = bytes.size() * 6 / 10;
    for (size_t at = 0; at < cut;) {
      DWORD wrote = 0;
      if (!WriteFile(pipe.get(), bytes.data() + at, DWORD(std::min<size_t>(65536, cut - at)),
                     &wrote, nullptr))
        return;
      at += wrote;
    }
    DisconnectNamedPipe(pipe.get());
  });
  std::wstring output = wintest::Utf8ToWide(m_dir / "VT_stream.ts.avi");
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  wintest::RunResult r =
      Run(ConversionCommand(wintest::Utf8ToWide(wintest::ExeDir()), pipeName, output,
                            OutputFrameRate(25), 1, L"", SubtitleOptions(windows) + L"\"x.smi\""));
  // A run that never opened the pipe leaves the server waiting: connect once.
  fw::UniqueHandle(
      CreateFileW(pipeName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  server.join();
  EXPECT_NE(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(EncoderSaysOk(r.output)) << r.output;
  EXPECT_NE(r.out.find("reading the file failed"), std::string::npos) << r.out;
  EXPECT_FALSE(Exists(output));
  EXPECT_FALSE(Exists(output + L".part"));
}

// Every failure says "Sorry," where the Encoder looks for it, exits non-zero,
// and leaves nothing under the output's name.
TEST_F(ConversionTest, FailuresAreFailuresToTheEncoder) {
  std::wstring film = Copy("film.mp4");
  std::wstring output = MakeConversionPaths(film).outputPath;
  struct Case {
    const char* what;
    std::wstring line;
  } cases[] = {
      {"an option we do not know", Command(film, 640, 23.976) + L" -pass 2"},
      {"an option without its value", Command(film, 640, 23.976) + L" -ofps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wintest::RunResult r = Run(c.line);
    EXPECT_NE(r.exitCode, 0u);
    EXPECT_FALSE(EncoderSaysOk(r.output)) << r.output;
    EXPECT_FALSE(Exists(output));
    EXPECT_FALSE(Exists(output + L".part"));
  }
}

}  // namespace
