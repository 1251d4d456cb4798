// The preview's clock: the sound device's playing position while it plays
// and advances, the system's time where it does not (no sound, the sound run
// out, or a device whose position has stopped: a failing driver, a device
// unplugged). Portable; the caller reads both times.
#pragma once

namespace media {

class PlaybackClock {
 public:
  // A position the device has not moved from for this long has stalled.
  static constexpr double kStallSeconds = 0.3;

  // Starts at `position` (film seconds) at the system time `now` (seconds),
  // with nothing played: the start and every seek.
  void Reset(double position, double now);

  // The film's time at the system time `now`. `played` is what the device
  // says it has played since the Reset (seconds; negative when it cannot
  // say), `queued` what has been given to it. Never goes back between Resets.
  double Now(double now, double played, double queued);

 private:
  double m_base = 0;      // the film's time at the Reset
  double m_value = 0;     // the last time given
  double m_valueAt = 0;   // the system time it was given at
  double m_played = -1;   // the device's last position
  double m_playedAt = 0;  // the system time that position was first seen
};

}  // namespace media
