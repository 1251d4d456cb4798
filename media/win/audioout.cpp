/*
 * Queues 16-bit PCM in the system's wave output and tells how far it has played. Write copies
 * samples into a block that stays in m_blocks until the system marks it done and Reap frees it.
 * Without an open device, Write, Drain and Reset do nothing and Played gives -1.
 */
#include "media/win/audioout.h"

namespace media {

WaveOut::~WaveOut() {
  if (m_wave == nullptr) return;
  // The reset hands back blocks still playing, so that Reap can unprepare them: waveOutClose fails
  // while any are queued.
  waveOutReset(m_wave);
  Reap();
  waveOutClose(m_wave);
}

bool WaveOut::Open(int rate, int channels) {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = 16;
  f.nBlockAlign = WORD(channels * 2);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  if (waveOutOpen(&m_wave, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    m_wave = nullptr;
    return false;
  }
  m_rate = rate;
  m_channels = channels;
  return true;
}

void WaveOut::Reap() {
  for (auto it = m_blocks.begin(); it != m_blocks.end();) {
    // Open asked for no callback, so finished blocks are found by polling this flag.
    if (!(it->header.dwFlags & WHDR_DONE)) {
      ++it;
      continue;
    }
    waveOutUnprepareHeader(m_wave, &it->header, sizeof it->header);
    it = m_blocks.erase(it);
  }
}

void WaveOut::Write(const int16_t* samples, int frames) {
  if (m_wave == nullptr || frames <= 0) return;
  Reap();
  // In the list first: the system keeps the header's address until the block is done.
  Block& b = m_blocks.emplace_back();
  b.samples.assign(samples, samples + size_t(frames) * m_channels);
  b.header.lpData = reinterpret_cast<LPSTR>(b.samples.data());
  b.header.dwBufferLength = DWORD(b.samples.size() * sizeof(int16_t));
  if (waveOutPrepareHeader(m_wave, &b.header, sizeof b.header) != MMSYSERR_NOERROR ||
      waveOutWrite(m_wave, &b.header, sizeof b.header) != MMSYSERR_NOERROR) {
    m_blocks.pop_back();
    return;
  }
  m_queuedFrames += frames;
}

double WaveOut::Played() const {
  if (m_wave == nullptr) return -1;
  MMTIME t = {};
  t.wType = TIME_SAMPLES;
  if (waveOutGetPosition(m_wave, &t, sizeof t) != MMSYSERR_NOERROR) return -1;
  // The device may answer in another unit than the one asked for. In bytes, at 44100 Hz stereo,
  // 176400 / (44100 * 2 * 2) is 1 second.
  switch (t.wType) {
    case TIME_SAMPLES:
      return double(t.u.sample) / m_rate;
    case TIME_BYTES:
      return double(t.u.cb) / (m_rate * m_channels * 2);
    case TIME_MS:
      return t.u.ms / 1000.0;
    default:
      return -1;
  }
}

void WaveOut::Drain(unsigned maxMs) {
  if (m_wave == nullptr) return;
  for (ULONGLONG start = GetTickCount64();;) {
    Reap();
    if (m_blocks.empty() || GetTickCount64() - start >= maxMs) return;
    Sleep(10);
  }
}

void WaveOut::Reset() {
  if (m_wave == nullptr) return;
  waveOutReset(m_wave);  // marks every block done and sets the position to 0
  Reap();
  m_queuedFrames = 0;
}

}  // namespace media
