// A damaged file's timestamps kept going: a packet whose time lies more than
// a limit away from where the file had got to is taken as a discontinuity
// (a damaged timestamp, a recording joined to another) and moved to follow on
// from there, together with everything after it. Portable; times in
// microseconds.
#pragma once

#include <cstdint>

namespace media {

class Timeline {
 public:
  explicit Timeline(int64_t limitUs) : m_limit(limitUs) {}

  // The time a packet stamped `us` is to have: `us` moved by the offset in
  // force, which changes when the packet would jump past the limit.
  int64_t Place(int64_t us);
  // True when a decoded frame's time (already placed) lies past the limit
  // ahead of every packet read so far: a damaged timestamp of the frame.
  bool TooFarAhead(int64_t us) const { return m_started && us > m_clock + m_limit; }
  // Discontinuities met so far.
  int Jumps() const { return m_jumps; }

 private:
  int64_t m_limit;
  int64_t m_offset = 0;
  int64_t m_previous = 0;  // the offset before the last change
  int64_t m_clock = 0;     // the latest placed time
  bool m_started = false;
  int m_jumps = 0;
};

}  // namespace media
