// The preview's sound through the system's wave output: 16-bit samples
// queued in blocks; how much has been played leads the player's clock.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <list>
#include <vector>

namespace media {

class WaveOut {
 public:
  WaveOut() = default;
  ~WaveOut();
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // False when the system has no wave output for this format.
  bool Open(int rate, int channels);
  bool IsOpen() const { return m_wave != nullptr; }
  // Queues interleaved samples (copied).
  void Write(const int16_t* samples, int frames);
  // Seconds played since the opening or the last Reset; negative when the
  // device cannot say.
  double Played() const;
  // Seconds queued since the opening or the last Reset.
  double Queued() const { return double(m_queuedFrames) / m_rate; }
  // Drops what is queued (a seek).
  void Reset();
  // Waits until every block queued has been played, at most `maxMs`: the
  // sound's end is heard before the device is closed.
  void Drain(unsigned maxMs);

 private:
  struct Block {
    WAVEHDR header{};
    std::vector<int16_t> samples;
  };
  void Reap();

  HWAVEOUT m_wave = nullptr;
  int m_rate = 44100;
  int m_channels = 2;
  int64_t m_queuedFrames = 0;
  std::list<Block> m_blocks;  // nodes never move: the system holds their headers
};

}  // namespace media
