#include "fw/trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace fw {

void Trace(const char* fmt, ...) {
  char small[512];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    ::OutputDebugStringA(small);
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  va_start(args, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  va_end(args);
  ::OutputDebugStringA(big.data());
}

void Trace(const wchar_t* fmt, ...) {
  std::vector<wchar_t> buf(512);
  for (;;) {
    va_list args;
    va_start(args, fmt);
    int n = std::vswprintf(buf.data(), buf.size(), fmt, args);
    va_end(args);
    if (n >= 0) break;
    if (buf.size() >= (1u << 20)) return;
    buf.resize(buf.size() * 4);
  }
  ::OutputDebugStringW(buf.data());
}

}  // namespace fw
