/*
 * Formats a line, narrow or wide, and hands it to the debugger output.
 */
#include "fw/trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "common/format.h"

namespace fw {

void Trace(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string line = vt::FormatV(fmt, args);
  va_end(args);
  ::OutputDebugStringA(line.c_str());
}

void Trace(const wchar_t* fmt, ...) {
  std::vector<wchar_t> buf(512);
  for (;;) {
    va_list args;
    // Each attempt uses up the list, so it is started anew.
    va_start(args, fmt);
    int n = std::vswprintf(buf.data(), buf.size(), fmt, args);
    va_end(args);
    if (n >= 0) break;
    // vswprintf does not tell the size it needs, so the buffer grows fourfold from 512. A line
    // that does not fit 2097152 characters is dropped.
    if (buf.size() >= (1u << 20)) return;
    buf.resize(buf.size() * 4);
  }
  ::OutputDebugStringW(buf.data());
}

}  // namespace fw
