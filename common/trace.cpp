#include "common/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vt {

namespace {
std::atomic<TraceSink> g_sink{nullptr};
}

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

void CoreTrace(const char* fmt, ...) {
  TraceSink sink = g_sink.load();
  if (!sink) return;
  char small[512];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    sink(small);
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  va_start(args, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  va_end(args);
  sink(big.data());
}

}  // namespace vt
