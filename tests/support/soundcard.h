// Listening to the sound card from a test under Wine: the harness's sound
// server (a private PulseAudio whose default sink is a null sink, started by
// cmake/wine-run.sh for a test program marked SOUND) plays what the programs
// play into its monitor source, which Debian's parec records here as a
// listener would hear it. The recording is 48 kHz mono (the channels mixed).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/unixrun.h"

namespace soundcard {

constexpr double kRate = 48000;

// Whether this test runs with a sound server: PULSE_SERVER is set and the
// server answers. Without one (a test started by hand, not through CTest),
// the sound tests skip with a word, never pass.
inline bool ServerAvailable() {
  if (GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0) == 0) return false;
  std::string out;
  return unixrun::RunShell("pactl info >/dev/null 2>&1 && echo yes", {}, &out, 20000) &&
         out.find("yes") != std::string::npos;
}

// What the sound card plays from Start to Stop. Its clock, Seconds(), is the
// length recorded so far: a test notes it when it clicks, and the recording's
// analysis then says what was heard before and after.
class Recording {
 public:
  Recording() = default;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() { Stop(); }

  // True once parec is recording (the first samples are in the file).
  bool Start() {
    m_file = unixrun::TempFile(L"rec");
    m_pidFile = unixrun::TempFile(L"pid");
    // A null sink's monitor runs on the sink's clock whether anything plays
    // or not, so the file grows at 96 000 bytes a second from here on.
    if (!unixrun::StartShell(
            "echo $$ >\"$1\"; exec parec --device=vt.monitor --format=s16le --rate=48000 "
            "--channels=1 --latency-msec=10 --raw >\"$0\"",
            {unixrun::Widen(unixrun::UnixPath(m_file)),
             unixrun::Widen(unixrun::UnixPath(m_pidFile))}))
      return false;
    m_running = true;
    for (int i = 0; i < 500 && Bytes() < 960; ++i) Sleep(10);
    return Bytes() >= 960;
  }
  double Seconds() const { return double(Bytes()) / (2 * kRate); }
  // Ends the recording; its samples, -1 to 1.
  std::vector<float> Stop() {
    if (!m_running) return m_samples;
    m_running = false;
    std::string out;
    unixrun::RunShell("kill \"$(cat \"$0\")\" 2>/dev/null; sleep 0.2",
                      {unixrun::Widen(unixrun::UnixPath(m_pidFile))}, &out);
    FILE* f = _wfopen(m_file.c_str(), L"rb");
    if (f) {
      int16_t buf[4096];
      size_t n;
      while ((n = std::fread(buf, sizeof buf[0], 4096, f)) > 0)
        for (size_t i = 0; i < n; ++i) m_samples.push_back(float(buf[i]) / 32768.0f);
      std::fclose(f);
    }
    DeleteFileW(m_file.c_str());
    DeleteFileW(m_pidFile.c_str());
    return m_samples;
  }
  // Keeps the recording as a WAV file (to listen to, or to look at its
  // spectrogram) at `path`.
  bool Save(const std::wstring& path) const {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    uint32_t data = uint32_t(m_samples.size() * 2), rate = uint32_t(kRate), byteRate = rate * 2;
    uint32_t riff = 36 + data, fmtSize = 16;
    uint16_t pcm = 1, channels = 1, align = 2, bits = 16;
    std::fwrite("RIFF", 1, 4, f);
    std::fwrite(&riff, 4, 1, f);
    std::fwrite("WAVEfmt ", 1, 8, f);
    std::fwrite(&fmtSize, 4, 1, f);
    std::fwrite(&pcm, 2, 1, f);
    std::fwrite(&channels, 2, 1, f);
    std::fwrite(&rate, 4, 1, f);
    std::fwrite(&byteRate, 4, 1, f);
    std::fwrite(&align, 2, 1, f);
    std::fwrite(&bits, 2, 1, f);
    std::fwrite("data", 1, 4, f);
    std::fwrite(&data, 4, 1, f);
    for (float s : m_samples) {
      int16_t v = int16_t(s * 32767.0f);
      std::fwrite(&v, 2, 1, f);
    }
    return std::fclose(f) == 0;
  }

 private:
  uint64_t Bytes() const {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (m_file.empty() || !GetFileAttributesExW(m_file.c_str(), GetFileExInfoStandard, &a))
      return 0;
    return (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  }

  std::wstring m_file, m_pidFile;
  bool m_running = false;
  std::vector<float> m_samples;
};

}  // namespace soundcard
