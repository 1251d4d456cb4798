#include "media/core/timeline.h"

#include <algorithm>
#include <cstdlib>

namespace media {

int64_t Timeline::Place(int64_t us) {
  if (!m_started) {
    m_started = true;
    m_clock = us;
    return us;
  }
  auto near = [&](int64_t offset) { return std::llabs(us + offset - m_clock) <= m_limit; };
  if (!near(m_offset)) {
    // Back on the timeline it left (a single damaged stamp), or on a new one.
    int64_t offset = near(m_previous) ? m_previous : m_clock - us;
    m_previous = m_offset;
    m_offset = offset;
    ++m_jumps;
  }
  int64_t placed = us + m_offset;
  m_clock = std::max(m_clock, placed);
  return placed;
}

}  // namespace media
