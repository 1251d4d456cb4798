/*
 * Formats a line and passes it to one process-wide sink, held in an atomic so that it can be
 * replaced while other threads trace.
 */
#include "common/trace.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include "common/format.h"

namespace vt {

namespace {
std::atomic<TraceSink> g_sink{nullptr};
}

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

void CoreTrace(const char* fmt, ...) {
  // Loaded once, so the sink tested is the one called even if it is replaced meanwhile.
  TraceSink sink = g_sink.load();
  if (!sink) return;
  va_list args;
  va_start(args, fmt);
  std::string line = FormatV(fmt, args);
  va_end(args);
  sink(line.c_str());
}

}  // namespace vt
