// CPU time used so far, in seconds, as the benchmarks read it.
#pragma once

#include <windows.h>

namespace bench {

inline double Seconds(const FILETIME& kernel, const FILETIME& user) {
  auto ticks = [](const FILETIME& f) {  // 100 ns each
    return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) / 1e7;
}

inline double ProcessCpu() {
  FILETIME c, e, k, u;
  ::GetProcessTimes(::GetCurrentProcess(), &c, &e, &k, &u);
  return Seconds(k, u);
}

inline double ThreadCpu(HANDLE thread) {
  FILETIME c, e, k, u;
  ::GetThreadTimes(thread, &c, &e, &k, &u);
  return Seconds(k, u);
}

}  // namespace bench
