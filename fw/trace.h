// Diagnostic trace lines to the debugger output (OutputDebugString). Nothing
// in the programs depends on them.
#pragma once

#include <cstdio>  // __MINGW_PRINTF_FORMAT: the format rules of the C library in use

namespace fw {

// The narrow one formats as the C library's printf does (vt::FormatV), so
// the compiler checks its arguments; the wide one cannot be checked.
void Trace(const char* fmt, ...)
#if defined(__MINGW32__)
    __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Trace(const wchar_t* fmt, ...);

}  // namespace fw

// A trace line that names the source file, line and function.
#define FW_TRACE_HERE() ::fw::Trace("%s(%d): %s\n", __FILE__, __LINE__, __func__)
