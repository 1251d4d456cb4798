#include "media/core/clock.h"

#include <algorithm>

namespace media {

void PlaybackClock::Reset(double position, double now) {
  m_base = m_value = position;
  m_valueAt = m_playedAt = now;
  m_played = -1;
}

double PlaybackClock::Now(double now, double played, double queued) {
  if (played >= 0 && played != m_played) {
    m_played = played;
    m_playedAt = now;
  }
  // The device leads while it says where it is, has sound left to play and
  // its position has moved lately; otherwise the system's time runs on from
  // the last value, so the picture never waits on a silent device.
  bool deviceLeads = played >= 0 && played < queued && now - m_playedAt < kStallSeconds;
  double value = deviceLeads ? m_base + played : m_value + (now - m_valueAt);
  // Never backwards: a device that catches up after a stall takes over only
  // once it is ahead of the time already given.
  value = std::max(value, m_value);
  m_value = value;
  m_valueAt = now;
  return value;
}

}  // namespace media
